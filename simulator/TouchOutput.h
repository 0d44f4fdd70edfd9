#pragma once

#include <opencv2/core/types.hpp>

namespace simulator {

// The module's touch coordinates: 0 to 4800 across the screen and 0 to 3000 down it, whatever
// the screen's size.
inline constexpr double kTouchSpaceWidth = 4800.0;
inline constexpr double kTouchSpaceHeight = 3000.0;

// Where the module's touches go: the computer's touch input.
class TouchOutput {
public:
    virtual ~TouchOutput() = default;
    // One touch, pressed and released, at a point of the module's touch space. Returns at once;
    // the touch arrives later. Any thread.
    virtual void touch(cv::Point2d point) = 0;
};

}  // namespace simulator
