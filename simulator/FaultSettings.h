#pragma once

#include "simulator/AnswerFaults.h"
#include "simulator/ReportFaults.h"

namespace simulator {

// Fault settings of the simulated modules, from the environment:
// - ORLIM3_SIMULATED_DOUBLE_ANSWERS: 1, the module sends every answer to a command twice;
//   0 (default), once;
// - ORLIM3_SIMULATED_DOUBLE_CAPTURE_ENDS: 1, the answer that closes a calibration capture (the
//   newer module's closing block, the older module's whole image) ends with its end report twice;
//   0 (default), once.
inline constexpr const char* kDoubleAnswersVariable = "ORLIM3_SIMULATED_DOUBLE_ANSWERS";
inline constexpr const char* kDoubleCaptureEndsVariable = "ORLIM3_SIMULATED_DOUBLE_CAPTURE_ENDS";

struct FaultSettings {
    AnswerFaults answers;
    ReportFaults capture;  // the calibration captures' transfers
};

// The settings as the environment gives them. A value other than 0 or 1 keeps its default, with
// one warning line on stderr. Any thread.
FaultSettings faultSettingsFromEnvironment();

}  // namespace simulator
