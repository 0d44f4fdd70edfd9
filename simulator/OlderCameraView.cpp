#include "simulator/OlderCameraView.h"

#include "T3SetupCtrl/link/T3Types.h"

#include <algorithm>
#include <array>

namespace simulator {

namespace {

// One projector resolution's view: the area it projects, in projector pixels, the module's lens
// for it, and the camera pixels where the area's corners (top left, top right, bottom right,
// bottom left) appear in the reference mounting.
struct ProjectorView {
    cv::Size area;
    RadialLens lens;
    std::array<cv::Point2d, 4> corners;
};

// clang-format off
const ProjectorView kFhdView{
    {1920, 1080},
    {621.5199, 548.5015, 1.105061e-06, -3.155993e-13, 6.451592e-18},
    {cv::Point2d(224.863, 108.225), cv::Point2d(1005.803, 110.716), cv::Point2d(1177.981, 534.356),
     cv::Point2d(47.652, 525.579)},
};
const ProjectorView kWxgaView{
    {1280, 800},
    {608.841, 564.5465, 1.292588e-06, -1.271035e-12, 7.788625e-18},
    {cv::Point2d(236.021, 118.440), cv::Point2d(999.881, 125.487), cv::Point2d(1178.171, 596.131),
     cv::Point2d(49.003, 588.831)},
};
// clang-format on

}  // namespace

CameraModel olderStandardView(cv::Size window, int projectorResolution)
{
    CameraModel model;
    if (window.width < 2 || window.height < 2)
        return model;
    const ProjectorView& view = projectorResolution == RESOLUTION_FHD ? kFhdView : kWxgaView;
    CameraModel projected;
    CameraModel::fromCorners(view.lens, view.corners, view.area.width, view.area.height, &projected);

    const double w = window.width;
    const double h = window.height;
    const double scale = std::min(view.area.width / w, view.area.height / h);
    const cv::Point2d origin((view.area.width - scale * w) / 2.0, (view.area.height - scale * h) / 2.0);
    const cv::Point2d windowCorners[4] = {{0.0, 0.0}, {w - 1.0, 0.0}, {w - 1.0, h - 1.0}, {0.0, h - 1.0}};
    std::array<cv::Point2d, 4> seen;
    for (size_t k = 0; k < seen.size(); ++k) {
        if (!projected.windowToCamera(origin + scale * windowCorners[k], &seen[k]))
            return model;
    }
    CameraModel::fromCorners(view.lens, seen, window.width, window.height, &model);
    return model;
}

}  // namespace simulator
