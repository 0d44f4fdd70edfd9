#pragma once

// A real older CamDevCtrl on a simulated older module, for the older link's integration tests.

#include "T3SetupCtrl/link/OlderProtocol.h"
#include "setup-older/link/CamDevCtrl.h"
#include "tests/simulator/ModuleLinkHarness.h"

#include <vector>

namespace linktest {

// The older link on a simulated older module; its three option bytes recorded with the shared
// signals.
class OlderLinkFixture : public ModuleLinkFixture<CamDevCtrl> {
protected:
    OlderLinkFixture() : ModuleLinkFixture(simulator::ModuleGeneration::Older) {}
    void recordOwnSignals(LinkRecorder& recorder) override
    {
        recorder.record(m_link.get(), &CamDevCtrl::sigSetFWOption,
                        [](LinkSignals& s, unsigned char ceiling, unsigned char rear, unsigned char finger) {
                            ++s.options;
                            s.optionBytes = {ceiling, rear, finger};
                        });
    }
};

// The commands as the module acted on them: the received reports that are not copies.
inline std::vector<simulator::ReceivedCommand> actedOn(const std::vector<simulator::ReceivedCommand>& received)
{
    std::vector<simulator::ReceivedCommand> acted;
    for (const simulator::ReceivedCommand& c : received) {
        if (!c.copy)
            acted.push_back(c);
    }
    return acted;
}

} // namespace linktest
