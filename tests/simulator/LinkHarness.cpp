/*
 * Adds the newer link's own two signals to the shared recording, copying both through the recorder
 * so that tests read them like any other field.
 */
#include "LinkHarness.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"

namespace linktest {

void LinkFixture::recordOwnSignals(LinkRecorder& recorder)
{
    recorder.record(m_link.get(), &CamDevCtrl::sigSetFWOption,
                    [](LinkSignals& s, unsigned char ceiling, unsigned char rear, unsigned char finger,
                       unsigned char lens) {
                        ++s.options;
                        s.optionBytes = {ceiling, rear, finger, lens};
                    });
    // The signal carries no length, so a whole record is taken.
    recorder.record(m_link.get(), &CamDevCtrl::sigSetPrevTweak, [](LinkSignals& s, unsigned char* record) {
        ++s.eeproms;
        s.eeprom.assign(record, record + ModuleProtocol::kEepromSize);
    });
}

} // namespace linktest
