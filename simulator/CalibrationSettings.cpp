#include "simulator/CalibrationSettings.h"

#include "simulator/EnvironmentSetting.h"

#include <opencv2/core/matx.hpp>

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace simulator {

namespace {

// Bounds of the settings. A touch scale beyond a factor of 2 puts the touches off the screen;
// pen noise beyond 20 window pixels misses the marker's rings; a hold beyond 10 s outlasts
// every wait of a calibration.
constexpr double kMinTouchScale = 0.5;
constexpr double kMaxTouchScale = 2.0;
constexpr double kMaxPenNoise = 20.0;
constexpr double kMaxPenHoldMs = 10000.0;
// A projective part whose determinant is this small maps the screen onto a line.
constexpr double kSingularDeterminant = 1e-12;

// A camera model a tester may set: its lens centre on the sensor and a projective part that
// maps the image onto the screen's plane.
bool plausibleCamera(const CameraModel::Params& p)
{
    const cv::Matx33d h(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 1.0);
    return std::abs(cv::determinant(h)) > kSingularDeterminant && p[8] >= 0.0 && p[8] <= CameraModel::kCameraWidth - 1.0
           && p[9] >= 0.0 && p[9] <= CameraModel::kCameraHeight - 1.0;
}

}  // namespace

bool parseNumbers(const std::string& text, int count, double low, double high, double* values)
{
    const QList<QByteArray> parts = QByteArray::fromStdString(text).split(',');
    if (parts.size() != count)
        return false;
    std::vector<double> parsed;
    for (const QByteArray& part : parts) {
        bool ok = false;
        // QByteArray reads numbers in the C locale whatever the process's locale is.
        const double v = part.toDouble(&ok);
        if (!ok || part != part.trimmed() || !std::isfinite(v) || v < low || v > high)
            return false;
        parsed.push_back(v);
    }
    std::copy(parsed.begin(), parsed.end(), values);
    return true;
}

CalibrationSettings calibrationSettingsFromEnvironment()
{
    CalibrationSettings settings;
    const double unbounded = std::numeric_limits<double>::max();

    const std::string camera = environmentValue(kCameraVariable);
    CameraModel::Params params{};
    if (parseNumbers(camera, static_cast<int>(params.size()), -unbounded, unbounded, params.data())
        && plausibleCamera(params))
        settings.camera = CameraModel(params);
    else if (!camera.empty())
        warnDefaultKept(kCameraVariable, camera,
                        "13 comma-separated numbers with the lens centre on the sensor and an invertible projection");

    settings.statePath = environmentValue(kStateVariable);
    settings.commandLogPath = environmentValue(kCommandLogVariable);

    const std::string scale = environmentValue(kTouchScaleVariable);
    double sxy[2];
    if (parseNumbers(scale, 2, kMinTouchScale, kMaxTouchScale, sxy))
        settings.touchScale = cv::Point2d(sxy[0], sxy[1]);
    else if (!scale.empty())
        warnDefaultKept(kTouchScaleVariable, scale, "sx,sy with each from 0.5 to 2");

    const std::string noise = environmentValue(kPenNoiseVariable);
    if (!parseNumbers(noise, 1, 0.0, kMaxPenNoise, &settings.pen.noise) && !noise.empty())
        warnDefaultKept(kPenNoiseVariable, noise, "a number of window pixels from 0 to 20");

    const std::string hold = environmentValue(kPenHoldVariable);
    double holdMs = 0.0;
    if (parseNumbers(hold, 1, 0.0, kMaxPenHoldMs, &holdMs) && holdMs == std::floor(holdMs))
        settings.pen.holdMs = static_cast<int>(holdMs);
    else if (!hold.empty())
        warnDefaultKept(kPenHoldVariable, hold, "a whole number of milliseconds from 0 to 10000");

    settings.pen.misses = switchValue(kPenMissesVariable, settings.pen.misses);
    return settings;
}

}  // namespace simulator
