// Auto calibration from end to end: the pattern drawn by the calibration window's own drawing
// function, captured black, white and pattern by the simulated module's camera through a known
// model, then normalised, recognised and fitted through the engine's entry points.
#include "T3SetupCtrl/engine/AutoCalibration.h"

#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "simulator/CameraModel.h"
#include "simulator/ModuleCamera.h"
#include "tests/engine/SyntheticPattern.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using simulator::CameraModel;

// Table-mount views of the window's corners (top-left, top-right, bottom-right, bottom-left).
const std::array<cv::Point2d, 4> kPoseLevel = {{{140, 80}, {1140, 70}, {1150, 650}, {130, 660}}};
const std::array<cv::Point2d, 4> kPoseLookingUp = {{{200, 60}, {1080, 90}, {1160, 680}, {120, 650}}};
const std::array<cv::Point2d, 4> kPoseTurned = {{{100, 110}, {1170, 70}, {1200, 630}, {90, 640}}};
const std::array<cv::Point2d, 4> kPoseClose = {{{60, 40}, {1220, 30}, {1235, 690}, {50, 700}}};
// The wide lens bows the window's edges outward: its corners sit further in.
const std::array<cv::Point2d, 4> kPoseWide = {{{250, 140}, {1030, 135}, {1090, 600}, {190, 605}}};

struct Case {
    const char* name;
    AutoCalibrationSetUp setUp;
    const std::array<cv::Point2d, 4>* pose;
    double lensShift;                        // the true lens centre and terms move off the preset by this
    double noise;                            // grey levels
};

const Case kCases[] = {
    {"lens1 table 1280x800", {1280, 800, 1, 0, 0, 0, 2}, &kPoseLevel, 1.0, 1.0},
    {"lens2 ceiling 1920x1080", {1920, 1080, 2, 0, 1, 0, 2}, &kPoseLookingUp, -1.0, 2.0},
    {"lens3 rear 1366x768", {1366, 768, 3, 10, 0, 1, 2}, &kPoseWide, 1.0, 1.0},
    {"lens4 ceiling rear 1280x800", {1280, 800, 4, 0, 1, 1, 2}, &kPoseTurned, -1.0, 3.0},
    {"lens3 old firmware 1920x1080", {1920, 1080, 3, 5, 0, 0, 2}, &kPoseWide, -1.0, 2.0},
    {"lens1 close 1366x768", {1366, 768, 1, 0, 0, 0, 2}, &kPoseClose, 0.5, 0.5},
    {"offsets lens1 rear 1366x768", {1366, 768, 1, 0, 0, 1, 0}, &kPoseLookingUp, 1.0, 1.5},
    {"offsets lens3 ceiling 1280x800", {1280, 800, 3, 12, 1, 0, 0}, &kPoseWide, -1.0, 1.0},
    {"offsets lens2 table 1920x1080", {1920, 1080, 2, 0, 0, 0, 0}, &kPoseLevel, 1.0, 0.5},
};

// The true lens: the preset moved a little, as one module's lens differs from the type's.
simulator::RadialLens trueLens(int lens, int firmware, double shift)
{
    simulator::RadialLens l = CameraModel::lensPreset(lens, firmware);
    l.cx += 4.0 * shift;
    l.cy -= 3.0 * shift;
    l.k1 *= 1.0 + 0.03 * shift;
    l.k2 *= 1.0 - 0.03 * shift;
    l.k3 *= 1.0 + 0.02 * shift;
    return l;
}

// The captures of one case: the window's pattern seen by the simulated module's camera.
struct CaseCaptures {
    CameraModel truth;
    Point2D32f marks[kMaxMarks];
    cv::Mat black, white, pattern;
};

void captureCase(const Case& c, CaseCaptures* out)
{
    const AutoCalibrationSetUp& s = c.setUp;
    CameraModel table;
    ASSERT_TRUE(CameraModel::fromCorners(trueLens(s.lens, s.firmware, c.lensShift), *c.pose, s.w, s.h, &table));
    out->truth = table.mounted(s.ceiling != 0, s.rear != 0);
    simulator::CameraLook look;
    look.noiseSigma = c.noise;
    look.seed = static_cast<std::uint64_t>(&c - kCases) + 1;
    simulator::ModuleCamera camera(out->truth, look);
    const cv::Mat scene = drawWindowPattern(s.w, s.h, s.ceiling, s.rear, out->marks);
    for (int id = 0; id < 20; ++id) {
        const cv::Point2d p = trueCameraPoint(out->truth, s.ceiling, s.rear, out->marks, id);
        ASSERT_TRUE(p.x > 40 && p.x < 1240 && p.y > 40 && p.y < 680) << "mark " << id << " out of view";
    }
    captureSet(camera, scene, out->black, out->white, out->pattern);
}

TEST(AutoCalibrationEndToEnd, FitsTheTrueCameraMap)
{
    MAX_CORNERS_WIDE_AC = 20;
    MAX_CORNERS_WIDE_MC = 16;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const AutoCalibrationSetUp& s = c.setUp;
        CaseCaptures captures;
        ASSERT_NO_FATAL_FAILURE(captureCase(c, &captures));
        const CameraModel& truth = captures.truth;
        const Point2D32f* marks = captures.marks;
        const AutoCalibrationRun run = runAutoCalibration(s, marks, captures.black, captures.white, captures.pattern);
        EXPECT_EQ(g_val.nCalibResult, 1);
        EXPECT_GE(run.yThreshold, 0);

        ReferenceMap reference;
        if (s.tableMode == 2) {
            // The fit pairs the detection of id k with mark position k wherever the mounting drew
            // it: the map to find is the camera's view turned or mirrored like the ids.
            const bool flipX = (s.ceiling != 0) != (s.rear != 0);
            const bool flipY = s.ceiling != 0;
            reference = [&truth, &s, flipX, flipY](cv::Point2d p, cv::Point2d* w) {
                const cv::Point2d q = truth.cameraToWindow(p);
                if (!std::isfinite(q.x) || !std::isfinite(q.y))
                    return false;
                *w = cv::Point2d(flipX ? s.w - 1 - q.x : q.x, flipY ? s.h - 1 - q.y : q.y);
                return true;
            };
        } else {
            double target[kCalibParamCount];
            offsetTarget(truth, s.ceiling, s.rear, marks, target);
            auto model = std::make_shared<CalibrationWide>();
            model->setParameters(target);
            reference = [model](cv::Point2d p, cv::Point2d* w) {
                model->CalPosition(p.x, p.y, &w->x, &w->y);
                return std::isfinite(w->x) && std::isfinite(w->y);
            };
        }
        const MapError e = compareWithReference(run.params, reference, s.w, s.h, marks);
        std::printf("[ %-32s ] marks' span: worst %.2f px, RMS %.2f px; whole screen: worst %.2f px, RMS %.2f px;"
                    " fit error %.1f px^2, %d iterations\n",
                    c.name, e.spanWorst, e.spanRms, e.screenWorst, e.screenRms, g_val.dblCalibError,
                    g_val.nCalibIteration);
        EXPECT_LT(e.spanWorst, 2.0);
    }
}

// What a run leaves for the controller: the recognised centres, the homography, the fit's
// outcome, the 13 parameters and the Y threshold.
struct RunOutcome {
    CvPointF org[kMaxMarks], twk[kMaxMarks];
    double projection[9];
    double error;
    int iterations, result, yThreshold;
    double params[kCalibParamCount];
};

RunOutcome runWithThreads(int threads, const Case& c, const CaseCaptures& captures)
{
    const int previous = cv::getNumThreads();
    cv::setNumThreads(threads);
    const AutoCalibrationRun run =
        runAutoCalibration(c.setUp, captures.marks, captures.black, captures.white, captures.pattern);
    cv::setNumThreads(previous);
    RunOutcome o{};
    std::copy(std::begin(g_val.asCenterOfPatternsOrg), std::end(g_val.asCenterOfPatternsOrg), o.org);
    std::copy(std::begin(g_val.asCenterOfPatternsTwk), std::end(g_val.asCenterOfPatternsTwk), o.twk);
    std::copy(std::begin(g_val.adblProjection), std::end(g_val.adblProjection), o.projection);
    o.error = g_val.dblCalibError;
    o.iterations = g_val.nCalibIteration;
    o.result = g_val.nCalibResult;
    o.yThreshold = run.yThreshold;
    std::copy(std::begin(run.params), std::end(run.params), o.params);
    return o;
}

// The passes, the refinement and calcYThreshold run side by side; every result is bit for bit
// that of a run with one thread, which does one pass after the other.
TEST(AutoCalibrationEndToEnd, EightThreadsGiveTheResultsOfOne)
{
    MAX_CORNERS_WIDE_AC = 20;
    MAX_CORNERS_WIDE_MC = 16;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CaseCaptures captures;
        ASSERT_NO_FATAL_FAILURE(captureCase(c, &captures));
        const RunOutcome side = runWithThreads(8, c, captures);
        const RunOutcome one = runWithThreads(1, c, captures);
        for (int id = 0; id < kMaxMarks; ++id) {
            EXPECT_EQ(side.org[id], one.org[id]) << id;
            EXPECT_EQ(side.twk[id], one.twk[id]) << id;
        }
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(side.projection[i], one.projection[i]) << i;
        for (int i = 0; i < kCalibParamCount; ++i)
            EXPECT_EQ(side.params[i], one.params[i]) << i;
        EXPECT_EQ(side.error, one.error);
        EXPECT_EQ(side.iterations, one.iterations);
        EXPECT_EQ(side.result, one.result);
        EXPECT_EQ(side.yThreshold, one.yThreshold);
        EXPECT_EQ(one.result, 1);
    }
}

} // namespace
