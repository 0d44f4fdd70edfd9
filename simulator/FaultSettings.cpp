/*
 * Turns two environment switches, each off by default, into the fault settings for command answers
 * and capture transfers.
 */
#include "simulator/FaultSettings.h"

#include "simulator/EnvironmentSetting.h"

namespace simulator {

FaultSettings faultSettingsFromEnvironment()
{
    FaultSettings settings;
    settings.answers.answerTwice(switchValue(kDoubleAnswersVariable, false));
    settings.capture.duplicateClosingEnd(switchValue(kDoubleCaptureEndsVariable, false));
    return settings;
}

}  // namespace simulator
