#include "simulator/CalibrationFrame.h"

#include <opencv2/core/matx.hpp>

namespace simulator {

cv::Point2d CalibrationFrame::turn(cv::Point2d window) const
{
    return {flipsX() ? windowWidth - 1 - window.x : window.x, flipsY() ? windowHeight - 1 - window.y : window.y};
}

CameraModel CalibrationFrame::calibrationOf(const CameraModel& screen) const
{
    // Window side: X' = T * X with T the turn as a 3 x 3 matrix, so H' = T * H (h33 stays 1: the
    // turn's last row is 0 0 1).
    const CameraModel::Params& p = screen.params();
    const cv::Matx33d h(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 1.0);
    const cv::Matx33d t(flipsX() ? -1.0 : 1.0, 0.0, flipsX() ? windowWidth - 1.0 : 0.0, 0.0, flipsY() ? -1.0 : 1.0,
                        flipsY() ? windowHeight - 1.0 : 0.0, 0.0, 0.0, 1.0);
    const cv::Matx33d turned = t * h;
    CameraModel::Params q = p;
    for (int i = 0; i < 8; ++i)
        q[static_cast<size_t>(i)] = turned(i / 3, i % 3);
    return CameraModel(q);
}

}  // namespace simulator
