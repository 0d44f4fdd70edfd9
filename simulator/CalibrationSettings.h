#pragma once

#include "simulator/CameraModel.h"
#include "simulator/SimulatedPen.h"

#include <opencv2/core/types.hpp>

#include <optional>
#include <string>

namespace simulator {

// Settings of the simulated modules' calibration side, from the environment:
// - ORLIM3_SIMULATED_CAMERA: the camera's ground truth as the 13 parameters of the camera-to-
//   window model in calibration order, comma-separated (default: each module's own standard view
//   of the screen);
// - ORLIM3_SIMULATED_STATE: path of the JSON file that shows each module's state (default none);
// - ORLIM3_SIMULATED_TOUCH_SCALE: "sx,sy", the stretch of the touches on the screen, each 0.5 to 2
//   (default 1,1);
// - ORLIM3_SIMULATED_PEN_NOISE: spread of the pen's presses, window pixels, 0 to 20 (default 0.5);
// - ORLIM3_SIMULATED_PEN_HOLD_MS: time the pen stays down, 0 to 10000 ms (default 500);
// - ORLIM3_SIMULATED_PEN_MISSES: 1, the pen presses nowhere; 0 (default), it presses the marks;
// - ORLIM3_SIMULATED_LOG: path of the text file that every report the modules receive is appended
//   to (CommandLog; default none).
inline constexpr const char* kCameraVariable = "ORLIM3_SIMULATED_CAMERA";
inline constexpr const char* kStateVariable = "ORLIM3_SIMULATED_STATE";
inline constexpr const char* kTouchScaleVariable = "ORLIM3_SIMULATED_TOUCH_SCALE";
inline constexpr const char* kPenNoiseVariable = "ORLIM3_SIMULATED_PEN_NOISE";
inline constexpr const char* kPenHoldVariable = "ORLIM3_SIMULATED_PEN_HOLD_MS";
inline constexpr const char* kPenMissesVariable = "ORLIM3_SIMULATED_PEN_MISSES";
inline constexpr const char* kCommandLogVariable = "ORLIM3_SIMULATED_LOG";

struct CalibrationSettings {
    std::optional<CameraModel> camera;  // none: each module's standard view
    std::string statePath;              // empty: no state file
    std::string commandLogPath;         // empty: no command log
    cv::Point2d touchScale{1.0, 1.0};
    PenSettings pen;
};

// The settings as the environment gives them. A value that does not parse or is out of range
// keeps its default, with one warning line on stderr. Any thread.
CalibrationSettings calibrationSettingsFromEnvironment();

// One setting's text read as numbers: exactly `count` comma-separated decimal numbers, each
// finite and within [low, high], and nothing else. False (values untouched) otherwise. Pure.
bool parseNumbers(const std::string& text, int count, double low, double high, double* values);

}  // namespace simulator
