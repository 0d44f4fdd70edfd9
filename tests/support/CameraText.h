#pragma once

// A simulated camera's parameters as a tester hands them to the module and as its state file
// shows them.

#include "simulator/CameraModel.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cstdio>
#include <string>

namespace testsupport {

// The parameters as ORLIM3_SIMULATED_CAMERA takes them: comma-separated, each to the last digit.
inline std::string cameraText(const simulator::CameraModel::Params& params)
{
    std::string text;
    char number[32];
    for (double p : params) {
        std::snprintf(number, sizeof number, "%.17g", p);
        text += (text.empty() ? "" : ",") + std::string(number);
    }
    return text;
}

// The parameters of a JSON array of the state file (missing entries 0).
inline simulator::CameraModel::Params paramsOf(const QJsonValue& value)
{
    simulator::CameraModel::Params params{};
    const QJsonArray array = value.toArray();
    for (int i = 0; i < static_cast<int>(params.size()) && i < array.size(); ++i)
        params[static_cast<size_t>(i)] = array.at(i).toDouble();
    return params;
}

}  // namespace testsupport
