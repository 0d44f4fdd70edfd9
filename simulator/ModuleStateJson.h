#pragma once

#include "simulator/CameraModel.h"

#include <opencv2/core/types.hpp>

#include <QJsonArray>
#include <QJsonObject>

namespace simulator {

struct ModuleState;
struct ManualStage;

// What a simulated module's state file says about it, under three keys:
// - "storedByHost": what the host's commands left in it: tracking, touch mode, the calibration
//   with every payload field, the fix-coord mode and ratio, and the EEPROM record as the link
//   reads it back;
// - "measuredByModule": the manual stage and the points the module recorded;
// - "groundTruth": its camera's model for the screen (null when not known), and, with a stored
//   calibration, that model in the calibration's frame (CalibrationFrame): what the
//   calibration should equal.
// truth may be null. Pure; any thread.
QJsonObject moduleStateJson(const ModuleState& state, const CameraModel* truth, cv::Size truthWindow);

// Pieces shared by the modules' descriptions: 13 parameters, a point as [x, y], the manual stage.
QJsonArray paramsJson(const CameraModel::Params& params);
QJsonArray pointJson(cv::Point2d point);
QJsonObject manualStageJson(const ManualStage& manual);

}  // namespace simulator
