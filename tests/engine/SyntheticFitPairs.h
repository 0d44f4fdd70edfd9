#pragma once

// How far a fitted camera model strays from the ground truth (the simulator's camera model,
// independent of the engine's model code) over the camera image, for the fit tests.

#include "simulator/CameraModel.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace synthetic {

// Worst and RMS distance between two models' window points over the camera grid, sampled every
// step pixels; when inside is set, only grid points whose true window point lies in it count.
struct MapDeviation {
    double worst = 0.0;
    double rms = 0.0;
    int samples = 0;
};

inline MapDeviation compareOverCamera(const simulator::CameraModel& truth, const simulator::CameraModel& fitted,
                                      int step, const cv::Rect2d* inside = nullptr)
{
    MapDeviation d;
    double sum = 0.0;
    for (int y = 0; y < simulator::CameraModel::kCameraHeight; y += step) {
        for (int x = 0; x < simulator::CameraModel::kCameraWidth; x += step) {
            const cv::Point2d t = truth.cameraToWindow({double(x), double(y)});
            if (inside && !inside->contains(t))
                continue;
            const cv::Point2d f = fitted.cameraToWindow({double(x), double(y)});
            const double e = std::hypot(t.x - f.x, t.y - f.y);
            d.worst = std::max(d.worst, e);
            sum += e * e;
            ++d.samples;
        }
    }
    d.rms = d.samples ? std::sqrt(sum / d.samples) : 0.0;
    return d;
}

}  // namespace synthetic
