#pragma once

// Where the tests press the pen to see that a calibration holds.

#include "T3SetupCtrl/engine/CvPoints.h"

#include <opencv2/core/types.hpp>

#include <array>

namespace windowtest {

// Nine presses over the auto-calibration marks of a window (5 x 4, so marks 0, 4 and 15 are the
// top left, top right and bottom left): the four corners, the middles of the four sides and the
// centre, in window pixels.
inline std::array<cv::Point2d, 9> pressesOverMarks(const Point2D32f* marks)
{
    const double left = marks[0].x, right = marks[4].x, top = marks[0].y, bottom = marks[15].y;
    const double middleX = (left + right) / 2, middleY = (top + bottom) / 2;
    return {{{left, top},
             {right, top},
             {left, bottom},
             {right, bottom},
             {middleX, top},
             {middleX, bottom},
             {left, middleY},
             {right, middleY},
             {middleX, middleY}}};
}

}  // namespace windowtest
