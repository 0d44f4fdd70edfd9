// Where the simulated older module sees the pattern's discs on the screen: the older window's
// pattern drawn, seen by a camera of known view, its discs' estimate held against the drawn centres.
#include "simulator/PatternDiscs.h"
#include "tests/older-engine/OlderViews.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

using older_views::Pose;
using simulator::CameraModel;

namespace {

// Farthest a disc's estimate may lie from its drawn centre, window pixels: well inside the
// module's own 2 px check of the positions it is sent.
constexpr double kEstimateTolerancePx = 0.5;

struct DiscCase {
    const char* name;
    int resolution, w, h, ceiling, rear;
    Pose pose;
    double lensShift;
};

const DiscCase kCases[] = {
    {"WXGA table", RESOLUTION_WXGA, 1280, 800, 0, 0, {6, -4, 0.5, 1.01}, 0.5},
    {"WXGA ceiling rear", RESOLUTION_WXGA, 1280, 800, 1, 1, {-5, 5, -0.4, 0.99}, -0.5},
    {"FHD rear", RESOLUTION_FHD, 1920, 1080, 0, 1, {8, 6, 0.6, 1.0}, 0.5},
    {"FHD ceiling", RESOLUTION_FHD, 1920, 1080, 1, 0, {-6, -6, -0.5, 1.01}, -1.0},
};

TEST(OlderPatternDiscs, EachDiscIsSeenAtItsDrawnCentreOnTheScreen)
{
    for (const DiscCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const CameraModel projector =
            older_views::projectorView(c.resolution, older_views::moduleLens(c.resolution, c.lensShift), c.pose);
        const CameraModel truth = older_views::mountedView(older_views::windowView(projector, c.resolution, c.w, c.h),
                                                           c.w, c.h, c.ceiling, c.rear);
        Point2D32f marks[kMaxMarks];
        const cv::Mat scene = older_views::drawOlderPattern(c.w, c.h, c.ceiling, marks);
        simulator::ModuleCamera camera(truth);
        cv::Mat black, white, pattern;
        captureSet(camera, scene, black, white, pattern);

        const std::vector<cv::Point2d> discs =
            simulator::discsSeen(white, pattern, [&truth](cv::Point2d p) { return truth.cameraToWindow(p); });
        ASSERT_EQ(discs.size(), 16u);
        double worst = 0.0, sumSquares = 0.0;
        for (int m = 0; m < 16; ++m) {
            // The pattern draws each disc about its mark rounded to a pixel.
            const cv::Point2d drawn(qRound(marks[m].x), qRound(marks[m].y));
            double nearest = 1e9;
            for (const cv::Point2d& disc : discs)
                nearest = std::min(nearest, cv::norm(disc - drawn));
            worst = std::max(worst, nearest);
            sumSquares += nearest * nearest;
        }
        std::printf("[ %-18s ] discs seen against their drawn centres: worst %.2f px, RMS %.2f px\n", c.name, worst,
                    std::sqrt(sumSquares / 16));
        EXPECT_LT(worst, kEstimateTolerancePx);
    }
}

TEST(OlderPatternDiscs, CapturesOfOtherSizesOrTypesSeeNothing)
{
    const auto same = [](cv::Point2d p) { return p; };
    const cv::Mat white(720, 1280, CV_8UC1, cv::Scalar(200));
    EXPECT_TRUE(simulator::discsSeen(white, cv::Mat(360, 640, CV_8UC1, cv::Scalar(0)), same).empty());
    EXPECT_TRUE(simulator::discsSeen(white, cv::Mat(720, 1280, CV_8UC3, cv::Scalar(0)), same).empty());
}

}  // namespace
