#pragma once

#include "simulator/CameraModel.h"

#include <opencv2/core/types.hpp>

namespace simulator {

// The frame a calibration maps camera pixels into. The host pairs each mark it recognises (or
// each manual point, by its sort map) with the window position of the mark's id, and the ids are
// drawn turned by 180 degrees for ceiling mount and mirrored left to right for rear projection.
// So a calibration made with a mounting maps a camera pixel to the window point turned like the
// ids: x' = W - 1 - x when ceiling xor rear, y' = H - 1 - y with ceiling. The module turns its
// results back the same way (the turn is its own inverse). Pure; any thread.
struct CalibrationFrame {
    bool ceiling = false;
    bool rear = false;
    int windowWidth = 0;
    int windowHeight = 0;

    bool flipsX() const { return ceiling != rear; }
    bool flipsY() const { return ceiling; }

    // A window point in the other frame: screen to calibration frame and back.
    cv::Point2d turn(cv::Point2d window) const;
    // The camera-to-screen model `screen` as the calibration should find it: the same map with
    // its window side turned (exact: the turn folds into the projective part).
    CameraModel calibrationOf(const CameraModel& screen) const;
};

}  // namespace simulator
