#pragma once

#include "simulator/CameraModel.h"

#include <opencv2/core/types.hpp>

#include <QJsonObject>

namespace simulator {

struct ModuleState;

// What the simulated older module's state file says about it, under the newer module's three
// keys:
// - "storedByHost": tracking, touch mode, the keep-alives received, the resolution of the last
//   black start, and the 110-byte calibration with every field;
// - "measuredByModule": the manual stage, and each check of the mark positions it was sent
//   (auto and manual): the positions by mark, where it found each mark, the errors and the result;
// - "groundTruth": its camera's model for the screen (null when not known).
// truth may be null. Pure; any thread.
QJsonObject olderModuleStateJson(const ModuleState& state, const CameraModel* truth, cv::Size truthWindow);

}  // namespace simulator
