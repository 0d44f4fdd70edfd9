// The marker search on captures rendered by the simulated camera: the pattern as the calibration
// window paints it, seen through a known camera model with projector levels, fall-off, blur and
// noise, normalised as in an auto calibration.
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "simulator/CameraModel.h"
#include "simulator/ModuleCamera.h"
#include "tests/engine/PatternPicture.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

namespace {

using simulator::CameraModel;
using simulator::ModuleCamera;

// Recognised centres must lie this close to the truth, camera pixels.
constexpr double kCentreTolerancePx = 0.5;

// A hand-aimed view with the whole screen inside the image: lens 3's barrel distortion bows the
// screen's edges outward, so its corners sit well inside the image. Keystoned (top edge narrower).
CameraModel aimedCamera(int w, int h)
{
    const std::array<cv::Point2d, 4> corners = {cv::Point2d(236, 112), cv::Point2d(1050, 106),
                                                cv::Point2d(1140, 606), cv::Point2d(146, 612)};
    CameraModel model;
    EXPECT_TRUE(CameraModel::fromCorners(CameraModel::lensPreset(3, 10), corners, w, h, &model));
    return model;
}

// The area centroid of the camera image of a window square, its edges sampled densely so that
// the lens's bending of them counts: what a detection's outline (the marker's dark boundary as
// the pixels lie) encloses.
bool projectedSquareCentroid(const CameraModel& model, double left, double top, double side, cv::Point2d* centroid)
{
    constexpr int kSamplesPerEdge = 64;
    const cv::Point2d corners[4] = {{left, top}, {left + side, top}, {left + side, top + side}, {left, top + side}};
    std::vector<cv::Point2f> outline;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d from = corners[k], to = corners[(k + 1) % 4];
        for (int s = 0; s < kSamplesPerEdge; ++s) {
            cv::Point2d camera;
            if (!model.windowToCamera(from + (to - from) * (double(s) / kSamplesPerEdge), &camera))
                return false;
            outline.emplace_back(float(camera.x), float(camera.y));
        }
    }
    const cv::Moments m = cv::moments(outline, false);
    *centroid = cv::Point2d(m.m10 / m.m00, m.m01 / m.m00);
    return true;
}

struct Case {
    int w, h;
    int ceiling, rear;
};

class SyntheticCapture : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { MAX_CORNERS_WIDE_AC = 20; }
    void TearDown() override { MAX_CORNERS_WIDE_AC = 0; }
};

} // namespace

TEST_P(SyntheticCapture, NineMarkersAtTheirProjectedCentres)
{
    const Case c = GetParam();
    Point2D32f marks[kMaxMarks];
    InitialCalibration(c.w, c.h, true, marks);

    // The mounted camera sees the window turned or mirrored, as the module does when mounted so.
    const CameraModel model = aimedCamera(c.w, c.h).mounted(c.ceiling != 0, c.rear != 0);
    for (const cv::Point2d edgeMiddle : {cv::Point2d(c.w / 2.0, 0), cv::Point2d(c.w / 2.0, c.h - 1.0),
                                         cv::Point2d(0, c.h / 2.0), cv::Point2d(c.w - 1.0, c.h / 2.0)}) {
        cv::Point2d seen;
        ASSERT_TRUE(model.windowToCamera(edgeMiddle, &seen));
        ASSERT_TRUE(cv::Rect(0, 0, 1280, 720).contains(cv::Point(seen)));  // the whole screen is in view
    }
    int large = 0, small = 0;
    T2Utils::getAutoCalPatternSize(c.w, c.h, &large, &small);
    const int cell = (2 * large + 5) / 6;
    simulator::CameraLook look;
    look.noiseSigma = 2.0;
    ModuleCamera camera(model, look);
    cv::Mat black, white, pattern;
    ASSERT_TRUE(camera.render(cv::Mat(c.h, c.w, CV_8UC1, cv::Scalar(0)), ModuleCamera::kNeutralGain, black));
    black = black.clone();
    ASSERT_TRUE(camera.render(cv::Mat(c.h, c.w, CV_8UC1, cv::Scalar(255)), ModuleCamera::kNeutralGain, white));
    white = white.clone();
    ASSERT_TRUE(camera.render(pattern_picture::paint(c.w, c.h, marks, c.ceiling, c.rear), ModuleCamera::kNeutralGain,
                              pattern));
    pattern = pattern.clone();

    cv::Mat normalised(720, 1280, CV_8UC1);
    AC_GeneratePatternResultImage(black, white, pattern, normalised);
    QPointF centres[kMaxMarks];
    std::vector<Marker> perId[kMaxMarks];
    recogMarkerAndCombine(normalised, centres, perId);

    double worstToCentroid = 0.0, worstToCentre = 0.0, worstBias = 0.0;
    for (const int id : pattern_picture::kMarkerIds) {
        SCOPED_TRACE(id);
        const Point2D32f at = marks[pattern_picture::markerEntry(id, c.ceiling, c.rear)];
        // The drawn square covers window pixels qRound(x) - 3 cells to qRound(x) + 3 cells - 1,
        // in pixel-centre coordinates [qRound(x) - 3 cells - 0.5, qRound(x) + 3 cells - 0.5].
        const double left = qRound(at.x) - 3 * cell - 0.5, top = qRound(at.y) - 3 * cell - 0.5;
        cv::Point2d centre, centroid;
        ASSERT_TRUE(model.windowToCamera(cv::Point2d(left + 3 * cell, top + 3 * cell), &centre));
        ASSERT_TRUE(projectedSquareCentroid(model, left, top, 6 * cell, &centroid));

        ASSERT_GT(centres[id].x(), 3.0);
        ASSERT_GT(centres[id].y(), 3.0);
        const cv::Point2d found(centres[id].x(), centres[id].y());
        const double toCentroid = cv::norm(found - centroid);
        EXPECT_LT(toCentroid, kCentreTolerancePx) << "found " << found << " square centroid " << centroid;
        worstToCentroid = std::max(worstToCentroid, toCentroid);
        worstToCentre = std::max(worstToCentre, cv::norm(found - centre));
        worstBias = std::max(worstBias, cv::norm(centroid - centre));
    }
    // The area centroid of a square seen in perspective and through the lens is not the image of
    // the square's centre; the refinement of the marker centres removes that bias later.
    std::printf("%dx%d ceiling %d rear %d: worst error %.3f px to the square centroid, %.3f px to the "
                "projected centre (centroid bias up to %.3f px)\n",
                c.w, c.h, c.ceiling, c.rear, worstToCentroid, worstToCentre, worstBias);
}

INSTANTIATE_TEST_SUITE_P(Windows, SyntheticCapture,
                         ::testing::Values(Case{1920, 1080, 0, 0}, Case{1280, 800, 0, 0}, Case{1920, 1080, 1, 0},
                                           Case{1920, 1080, 0, 1}, Case{1280, 800, 1, 1}));
