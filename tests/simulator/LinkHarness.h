#pragma once

// A real CamDevCtrl on a simulated newer module, for the link's integration tests.

#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "tests/simulator/ModuleLinkHarness.h"

namespace linktest {

// The newer link on a simulated newer module; its option bytes and EEPROM record recorded with
// the shared signals.
class LinkFixture : public ModuleLinkFixture<CamDevCtrl> {
protected:
    LinkFixture() : ModuleLinkFixture(simulator::ModuleGeneration::Newer) {}
    void recordOwnSignals(LinkRecorder& recorder) override;
};

} // namespace linktest
