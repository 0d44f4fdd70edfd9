// The older fit: exact pairs of a known camera are recovered, the better of the two runs is kept
// (run 2 on a tie), and the entry fits only 12 to 16 found points and accepts only a mean squared
// residual below 64 window pixels squared.
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "setup-older/engine/ACResultBlock.h"
#include "setup-older/engine/CalibrationFit.h"
#include "setup-older/marks/CalibrationMarks.h"
#include "tests/engine/SyntheticFitPairs.h"
#include "tests/older-engine/OlderViews.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

using simulator::CameraModel;

struct View {
    int resolution, w, h;
};
const View kViews[] = {{RESOLUTION_WXGA, 1280, 800}, {RESOLUTION_FHD, 1920, 1080}, {RESOLUTION_XGA, 1024, 768}};

// The 16 marks of a window and where a known camera sees each.
struct Pairs {
    CameraModel truth;
    Point2D32f marks[kMaxMarks];
    CvPointD camera[older::kPatternCount];
    CvPointD window[older::kPatternCount];
};

Pairs pairsOf(const View& v, double lensShift = 0.0)
{
    Pairs p;
    p.truth = older_views::windowView(
        older_views::projectorView(v.resolution, older_views::moduleLens(v.resolution, lensShift), {}), v.resolution,
        v.w, v.h);
    older::InitialCalibration(v.w, v.h, true, DEVICE_TYPE_2, p.marks);
    for (int i = 0; i < older::kPatternCount; ++i) {
        cv::Point2d c;
        p.truth.windowToCamera(cv::Point2d(p.marks[i].x, p.marks[i].y), &c);
        p.camera[i] = c;
        p.window[i] = CvPointD(p.marks[i].x, p.marks[i].y);
    }
    return p;
}

CameraModel modelOf(const double* params)
{
    CameraModel::Params p;
    std::copy(params, params + kCalibParamCount, p.begin());
    return CameraModel(p);
}

cv::Rect2d spanOf(const Point2D32f* marks)
{
    return cv::Rect2d(cv::Point2d(marks[0].x, marks[0].y), cv::Point2d(marks[15].x, marks[15].y));
}

}  // namespace

TEST(OlderCalibrationFit, RecoversExactPairs)
{
    for (const View& v : kViews) {
        for (int n : {16, 12}) {
            SCOPED_TRACE(testing::Message() << v.w << "x" << v.h << ", " << n << " pairs");
            const Pairs p = pairsOf(v, 1.0);
            double params[kCalibParamCount];
            ASSERT_TRUE(older::AC_CalcCalibParameter(n, p.camera, p.window, params, 3));
            const cv::Rect2d span = spanOf(p.marks);
            const synthetic::MapDeviation d = synthetic::compareOverCamera(p.truth, modelOf(params), 4, &span);
            EXPECT_LT(d.worst, n == 16 ? 0.01 : 0.5);
            EXPECT_LT(older::g_val.dblCalibError, 1e-4);
            // Below the loop head's 16 px^2 the run goes on until its steps stop lowering the error.
            EXPECT_GT(older::g_val.nCalibIteration, 3);
        }
    }
}

namespace {

// Targets moved at random by up to amplitude window pixels: the two runs end at different errors,
// either one the lower (with 10 px run 1 often is; which one depends on the last bits of the
// arithmetic, so the rule is checked whichever way it goes).
struct Noisy {
    int view;
    int seed;
    double amplitude;
};
const Noisy kNoisy[] = {{0, 1, 3.0}, {1, 1, 3.0}, {0, 5, 10.0}, {0, 13, 10.0}, {1, 13, 10.0}, {1, 18, 10.0}};

}  // namespace

TEST(OlderCalibrationFit, KeepsTheBetterRun)
{
    for (const Noisy& c : kNoisy) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << ", seed " << c.seed);
        Pairs p = pairsOf(kViews[c.view]);
        cv::RNG rng(static_cast<uint64>(c.seed));
        for (CvPointD& w : p.window)
            w += CvPointD(rng.uniform(-c.amplitude, c.amplitude), rng.uniform(-c.amplitude, c.amplitude));
        double params[kCalibParamCount];
        ASSERT_TRUE(older::AC_CalcCalibParameter(16, p.camera, p.window, params, 3));
        ASSERT_NE(older::g_val.dblCalibError1, older::g_val.dblCalibError2);
        const bool run1 = older::g_val.dblCalibError2 > older::g_val.dblCalibError1;
        EXPECT_EQ(older::g_val.dblCalibError, run1 ? older::g_val.dblCalibError1 : older::g_val.dblCalibError2);
        EXPECT_EQ(older::g_val.nCalibIteration, run1 ? older::g_val.nCalibIteration1 : older::g_val.nCalibIteration2);
        // The parameters handed out are the kept run's: they give its error.
        CalibrationWide check;
        check.m_nRealCornerCount = older::kPatternCount;
        std::copy(std::begin(p.camera), std::end(p.camera), check.m_id_pt);
        std::copy(std::begin(p.window), std::end(p.window), check.m_ip_pt);
        check.setParameters(params);
        check.CalDistortionUP();
        EXPECT_EQ(check.CalDistortionSSE(), older::g_val.dblCalibError);
    }
}

TEST(OlderCalibrationFit, AFailingStepEndsTheRunAndATieKeepsRun2)
{
    // No inversion method: every step fails, so both runs end at once with the error of their
    // start, which without distortion is the same for both: run 2 (centre y 480) is kept.
    const Pairs p = pairsOf(kViews[0]);
    double start = 0.0;
    for (int i = 0; i < older::kPatternCount; ++i) {
        // The fit sees its corrected points in single precision.
        const CvPointD d = p.window[i] - CvPointD(float(p.camera[i].x), float(p.camera[i].y));
        start += d.dot(d);
    }
    double params[kCalibParamCount];
    ASSERT_TRUE(older::AC_CalcCalibParameter(16, p.camera, p.window, params, 0));
    EXPECT_EQ(older::g_val.nCalibIteration1, 0);
    EXPECT_EQ(older::g_val.nCalibIteration2, 0);
    EXPECT_DOUBLE_EQ(older::g_val.dblCalibError1, start);
    EXPECT_EQ(older::g_val.dblCalibError2, older::g_val.dblCalibError1);
    const double run2Start[kCalibParamCount] = {1, 0, 0, 0, 1, 0, 0, 0, 640, 480, 0, 0, 0};
    for (int k = 0; k < kCalibParamCount; ++k)
        EXPECT_EQ(params[k], run2Start[k]) << k;
    EXPECT_FALSE(older::AC_CalcCalibParameter(17, p.camera, p.window, params, 3));
    EXPECT_FALSE(older::AC_CalcCalibParameter(0, p.camera, p.window, params, 3));
}

namespace {

struct Entry {
    const char* name;
    std::function<void(CvPointF* twk)> edit;  // on the 16 exact camera points
    bool fitted;
    bool accepted;
};

const Entry kEntries[] = {
    {"16 points", [](CvPointF*) {}, true, true},
    {"12 points", [](CvPointF* t) { std::fill(t + 4, t + 8, CvPointF()); }, true, true},
    {"11 points and one at x = 3",
     [](CvPointF* t) {
         std::fill(t + 4, t + 8, CvPointF());
         t[0].x = 3.0f;
     },
     false, false},
    {"11 points and one at (3.0001, 4)",
     [](CvPointF* t) {
         std::fill(t + 4, t + 8, CvPointF());
         t[0] = CvPointF(3.0001f, 4.0f);
     },
     true, false},
    {"12 points 20 px off their marks",
     [](CvPointF* t) {
         std::fill(t + 4, t + 8, CvPointF());
         for (int i = 8; i < 16; ++i)
             t[i] += CvPointF(i % 2 ? 20.0f : -20.0f, i % 4 < 2 ? 20.0f : -20.0f);
     },
     true, false},
};

}  // namespace

TEST(OlderCalibrationFit, EntryFitsTwelveToSixteenPointsAndAcceptsBelow64PerPoint)
{
    const Pairs p = pairsOf(kViews[0]);
    older::setAutoCalParameter(p.marks, 0, 0, 1280, 800);
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.name);
        older::clear_ac_result();
        for (int i = 0; i < older::kPatternCount; ++i)
            older::g_val.asCenterOfPatternsTwk[i] = CvPointF(float(p.camera[i].x), float(p.camera[i].y));
        e.edit(older::g_val.asCenterOfPatternsTwk);
        double params[kCalibParamCount];
        std::fill(std::begin(params), std::end(params), 7.0);
        EXPECT_EQ(older::AC_CallCalcCalibParameter(params), e.accepted);
        EXPECT_EQ(older::g_val.nCalibResult, e.accepted ? 1 : 0);
        EXPECT_EQ(params[0] != 7.0, e.fitted);
        if (e.fitted && !e.accepted) {
            EXPECT_GE(older::g_val.dblCalibError, 64.0 * 12);
        }
    }
}
