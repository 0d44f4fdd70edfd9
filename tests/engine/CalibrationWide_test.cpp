#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "simulator/CameraModel.h"
#include "tests/engine/SyntheticFitPairs.h"
#include "tests/engine/TestClocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using simulator::CameraModel;
using simulator::RadialLens;

// The model of 13 values in the engine's order (h11 .. h32, cx, cy, k1, k2, k3).
CameraModel modelOf(const double* p)
{
    CameraModel::Params params;
    std::copy(p, p + kCalibParamCount, params.begin());
    return CameraModel(params);
}

// The projective part of a model alone: the same projection with no distortion.
CameraModel projectionOf(const CameraModel& model)
{
    CameraModel::Params params = model.params();
    params[10] = params[11] = params[12] = 0.0;
    return CameraModel(params);
}

// The window's own auto layout of a w x h window: 20 marks, row by row.
std::vector<cv::Point2d> autoMarks(int w, int h)
{
    constexpr int kAutoMarks = 20;
    Point2D32f marks[kMaxMarks];
    InitialCalibration(w, h, true, marks);
    return std::vector<cv::Point2d>(marks, marks + kAutoMarks);
}

// The lens presets, written out here so that the truth does not come from the code under test.
struct PresetCase {
    const char* name;
    unsigned char lens;
    int fw;
    RadialLens radial;
};
const PresetCase kPresets[] = {
    {"lens1", 1, 0, {682.6771, 325.4162, 2.945825e-07, 2.667841e-13, -1.078467e-19}},
    {"lens2", 2, 0, {619.8648, 330.0687, 1.12361e-08, 1.89171e-12, -4.075417e-19}},
    {"lens4", 4, 0, {619.8648, 330.0687, 1.12361e-08, 1.89171e-12, -4.075417e-19}},
    {"lens3_fw9", 3, 9, {612.0396, 325.86, 1.357969e-06, -1.929077e-13, 1.002503e-17}},
    {"lens3_fw10", 3, 10, {617.2931, 351.1378, 1.330351e-06, -7.278473e-13, 9.205437e-18}},
    {"lens3_fw25", 3, 25, {617.2931, 351.1378, 1.330351e-06, -7.278473e-13, 9.205437e-18}},
    {"lens0", 0, 0, {640.0, 360.0, 0.0, 0.0, 0.0}},
    {"lens5", 5, 0, {640.0, 360.0, 0.0, 0.0, 0.0}},
    {"lens255", 255, 12, {640.0, 360.0, 0.0, 0.0, 0.0}},
};

const double kPresetStart[kCalibParamCount] = {1.1, 0.02, -30, 0.01, 0.9, 12, 1e-5, -2e-5,
                                               612.0396, 325.86, 1.357969e-06, -1.929077e-13, 1.002503e-17};

TEST(LensPreset, WritesTheRadialPartOnly)
{
    for (const PresetCase& c : kPresets) {
        SCOPED_TRACE(c.name);
        g_val.nFwVersion = c.fw;
        double p[kCalibParamCount];
        for (int i = 0; i < kCalibParamCount; ++i)
            p[i] = 100.0 + i;
        setPrecalcDistortionParameter(c.lens, p);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(p[i], 100.0 + i);
        EXPECT_EQ(p[8], c.radial.cx);
        EXPECT_EQ(p[9], c.radial.cy);
        EXPECT_EQ(p[10], c.radial.k1);
        EXPECT_EQ(p[11], c.radial.k2);
        EXPECT_EQ(p[12], c.radial.k3);
    }
    g_val.nFwVersion = 0;
}

// Camera pixels of a 1920 x 1080 window's corners for the model tests: a keystoned view.
const std::array<cv::Point2d, 4> kKeystone = {{{180, 110}, {1110, 80}, {1150, 650}, {140, 610}}};

// The model evaluation against the simulator's camera model: the whole model, and the radial part
// alone.
TEST(CalibrationWideModel, EvaluatesRadialThenProjective)
{
    CameraModel truth;
    ASSERT_TRUE(CameraModel::fromCorners(kPresets[3].radial, kKeystone, 1920, 1080, &truth));
    const double* p = truth.params().data();
    CalibrationWide model;
    model.setParameters(p);
    for (const cv::Point2d cam : {cv::Point2d(0, 0), cv::Point2d(640.5, 360.25), cv::Point2d(1279, 719)}) {
        double X = 0, Y = 0, u = 0, v = 0;
        model.CalPosition(cam.x, cam.y, &X, &Y);
        model.CalPositionFisheye(cam.x, cam.y, &u, &v);
        const cv::Point2d w = truth.cameraToWindow(cam);
        const cv::Point2d c = truth.correct(cam);
        EXPECT_NEAR(X, w.x, 1e-9 * std::abs(w.x) + 1e-9);
        EXPECT_NEAR(Y, w.y, 1e-9 * std::abs(w.y) + 1e-9);
        EXPECT_NEAR(u, c.x, 1e-9 * std::abs(c.x));
        EXPECT_NEAR(v, c.y, 1e-9 * std::abs(c.y));
    }
    double back[kCalibParamCount];
    model.getParameters(back);
    for (int i = 0; i < kCalibParamCount; ++i)
        EXPECT_EQ(back[i], p[i]);
    model.shiftParameters(3, -2);
    model.getParameters(back);
    EXPECT_EQ(back[8], p[8] + 3);
    EXPECT_EQ(back[9], p[9] - 2);
}

// Inside the fit the corrected points are single-precision values (the whole-model evaluation
// above keeps double precision), and the model points are formed from those rounded points.
TEST(CalibrationWideModel, FitRoundsCorrectedPointsToSinglePrecision)
{
    CameraModel truth;
    ASSERT_TRUE(CameraModel::fromCorners(kPresets[4].radial, kKeystone, 1920, 1080, &truth));
    const double* p = truth.params().data();
    const CameraModel projection = projectionOf(truth);
    auto model = std::make_unique<CalibrationWide>();
    model->setParameters(p);
    model->m_nRealCornerCount = 20;
    for (int i = 0; i < 20; ++i)
        model->m_id_pt[i] = CvPointD(123.4567 + 51.3 * i, 98.7654 + 29.1 * i);
    model->CalDistortionUP();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const CvPointD u = model->m_iu_pt[i];
        EXPECT_EQ(u.x, static_cast<double>(static_cast<float>(u.x)));
        EXPECT_EQ(u.y, static_cast<double>(static_cast<float>(u.y)));
        const cv::Point2d c = truth.correct(model->m_id_pt[i]);
        EXPECT_NEAR(u.x, c.x, 1e-4);
        EXPECT_NEAR(u.y, c.y, 1e-4);
        const cv::Point2d w = projection.cameraToWindow(u);
        EXPECT_NEAR(model->m_ip_cpt[i].x, w.x, 1e-9 * std::abs(w.x));
        EXPECT_NEAR(model->m_ip_cpt[i].y, w.y, 1e-9 * std::abs(w.y));
    }
}

// The exact Jacobian (modes 0, 2, 4) against central differences of the simulator's camera model,
// at a pair whose target is its model point (there the target-based h31/h32 entries are exact too).
TEST(CalibrationWideModel, ExactJacobianMatchesNumericDerivatives)
{
    CameraModel truth;
    ASSERT_TRUE(CameraModel::fromCorners(kPresets[4].radial, kKeystone, 1920, 1080, &truth));
    const double* p = truth.params().data();
    const cv::Point2d cam(1000.0, 200.0);

    for (int mode : {0, 2, 4}) {
        SCOPED_TRACE(mode);
        auto model = std::make_unique<CalibrationWide>();
        model->setParameters(p);
        model->m_nRealCornerCount = 1;
        model->m_id_pt[0] = cam;
        model->m_ip_pt[0] = truth.cameraToWindow(cam);
        model->CalDistortionUP();
        model->MakeMatAB(mode);
        for (int j = 0; j < kCalibParamCount; ++j) {
            SCOPED_TRACE(j);
            double hi[kCalibParamCount], lo[kCalibParamCount];
            std::copy(p, p + kCalibParamCount, hi);
            std::copy(p, p + kCalibParamCount, lo);
            const double step = p[j] != 0.0 ? std::abs(p[j]) * 1e-6 : 1e-9;
            hi[j] += step;
            lo[j] -= step;
            const cv::Point2d a = modelOf(hi).cameraToWindow(cam);
            const cv::Point2d b = modelOf(lo).cameraToWindow(cam);
            const double dX = (a.x - b.x) / (2 * step);
            const double dY = (a.y - b.y) / (2 * step);
            EXPECT_NEAR(model->m_DX[j], dX, 1e-4 * (std::abs(dX) + 1e-6));
            EXPECT_NEAR(model->m_DY[j], dY, 1e-4 * (std::abs(dY) + 1e-6));
        }
    }
}

// The target-based modes (1, 3, 5) differ from the exact one only in the derivatives of X by h11
// and h12, which take the target point over D in place of the corrected point.
TEST(CalibrationWideModel, TargetBasedModesReplaceOnlyTheH11H12Entries)
{
    CameraModel truth;
    ASSERT_TRUE(CameraModel::fromCorners(kPresets[0].radial, kKeystone, 1920, 1080, &truth));
    const double* p = truth.params().data();
    const cv::Point2d cam(300.0, 500.0);
    const cv::Point2d target = truth.cameraToWindow(cam) + cv::Point2d(3.0, -2.0);
    const cv::Point2d u = truth.correct(cam);
    const double D = p[6] * u.x + p[7] * u.y + 1.0;
    // The fit's D comes from the corrected point narrowed to single precision.
    const double kSinglePrecision = 2e-7;

    auto exact = std::make_unique<CalibrationWide>();
    exact->setParameters(p);
    exact->m_nRealCornerCount = 1;
    exact->m_id_pt[0] = cam;
    exact->m_ip_pt[0] = target;
    exact->CalDistortionUP();
    exact->MakeMatAB(0);
    for (int mode : {1, 3, 5}) {
        SCOPED_TRACE(mode);
        auto model = std::make_unique<CalibrationWide>(*exact);
        model->MakeMatAB(mode);
        EXPECT_NEAR(model->m_DX[0], target.x / D, kSinglePrecision * std::abs(target.x / D));
        EXPECT_NEAR(model->m_DX[1], target.y / D, kSinglePrecision * std::abs(target.y / D));
        for (int j = 2; j < kCalibParamCount; ++j)
            EXPECT_EQ(model->m_DX[j], exact->m_DX[j]) << j;
        for (int j = 0; j < kCalibParamCount; ++j)
            EXPECT_EQ(model->m_DY[j], exact->m_DY[j]) << j;
    }
}

// A singular normal matrix inverts to zero, so the step leaves the parameters as they are.
TEST(CalibrationWideModel, SingularNormalMatrixGivesAZeroStep)
{
    auto model = std::make_unique<CalibrationWide>();
    model->setParameters(kPresetStart);
    std::memset(model->m_aadblMatrixA, 0, sizeof(model->m_aadblMatrixA));
    for (int j = 0; j < kCalibParamCount; ++j)
        model->m_adblMatrixB[j] = 1.0 + j;
    model->m_lambda = 0.0;
    model->CalStepTheta();
    double p[kCalibParamCount];
    model->getParameters(p);
    for (int i = 0; i < kCalibParamCount; ++i)
        EXPECT_EQ(p[i], kPresetStart[i]) << i;
}

// Pairs on a 5 x 4 grid of integer camera points that an identity model (no distortion) fits
// exactly, also after the corrected points are narrowed to single precision.
void setIdentityPairs(CalibrationWide& model, int n)
{
    model.m_nRealCornerCount = n;
    for (int i = 0; i < n; ++i) {
        model.m_id_pt[i] = CvPointD(200 + 220 * (i % 5), 100 + 170 * (i / 5));
        model.m_ip_pt[i] = model.m_id_pt[i];
    }
}

const double kIdentityStart[kCalibParamCount] = {1, 0, 0, 0, 1, 0, 0, 0, 640, 480, 0, 0, 0};

// Error 0 from the start: no attempt lowers it, the damping rises from 0.001 eleven times (twelve
// steps in all, the last one to 1e8) and the fit ends with 0 iterations and the start unchanged.
TEST(CalibrationWideFit, ZeroErrorStartEndsAfterElevenRaises)
{
    struct Case {
        const char* name;
        int pairs;
    } const cases[] = {{"no pairs", 0}, {"exact start", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_unique<CalibrationWide>();
        setIdentityPairs(*model, c.pairs);
        EXPECT_EQ(model->CalibrationMain(false, false, 0, kIdentityStart), 0);
        EXPECT_EQ(model->m_nIteration, 0);
        EXPECT_EQ(model->m_dblError, 0.0);
        EXPECT_EQ(model->m_lambda, 1e8);
        double p[kCalibParamCount];
        model->getParameters(p);
        for (int i = 0; i < kCalibParamCount; ++i)
            EXPECT_EQ(p[i], kIdentityStart[i]) << i;
    }
}

// An error that is not a number counts as lower at every step, so the fit runs into the cap of
// 4097 iterations with the damping left alone.
TEST(CalibrationWideFit, NotANumberErrorRunsIntoTheIterationCap)
{
    auto model = std::make_unique<CalibrationWide>();
    setIdentityPairs(*model, 20);
    model->m_id_pt[7].x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(model->CalibrationMain(false, false, 1, kIdentityStart), 4097);
    EXPECT_EQ(model->m_nIteration, 4097);
    EXPECT_TRUE(std::isnan(model->m_dblError));
    EXPECT_EQ(model->m_lambda, 0.001);
}

// A fit that lowers the error ends by the raises once it has converged, with the damping reset
// after each step that lowered the error at once.
TEST(CalibrationWideFit, ConvergedFitEndsByRaisesWithFewIterations)
{
    auto model = std::make_unique<CalibrationWide>();
    setIdentityPairs(*model, 20);
    for (int i = 0; i < 20; ++i)
        model->m_ip_pt[i] = CvPointD(2 * model->m_id_pt[i].x + 10, 2 * model->m_id_pt[i].y + 20);
    const int k = model->CalibrationMain(false, false, 0, kIdentityStart);
    EXPECT_GT(k, 0);
    EXPECT_LT(k, 4097);
    EXPECT_GT(model->m_lambda, 1e7);
    EXPECT_LT(model->m_dblError, 1e-6);
    double p[kCalibParamCount];
    model->getParameters(p);
    EXPECT_NEAR(p[0], 2.0, 1e-6);
    EXPECT_NEAR(p[4], 2.0, 1e-6);
}

// A fit run's 2000 ms, read on a clock that the test steps: the fit reads it when it starts and
// after each attempt, and the first read past 2000 ms ends the fit with the iterations completed
// and the error of the last step; a read of exactly 2000 ms goes on. The reference takes the
// same steps one by one (each of the first steps here lowers the error, so the damping stays).
TEST(CalibrationWideFit, BudgetEndsTheFitAtTheFirstReadPastTwoSeconds)
{
    const struct {
        qint64 stepMs;
        int iterations;
    } cases[] = {{2001, 0}, {1001, 1}, {1000, 2}, {700, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepMs);
        auto model = std::make_unique<CalibrationWide>();
        setIdentityPairs(*model, 20);
        for (int i = 0; i < 20; ++i)
            model->m_ip_pt[i] = CvPointD(2 * model->m_id_pt[i].x + 10, 2 * model->m_id_pt[i].y + 20);
        auto reference = std::make_unique<CalibrationWide>(*model);

        const StepClock clock(c.stepMs);
        {
            const ScopedBudgetClock installed(clock);
            EXPECT_EQ(model->CalibrationMain(false, false, 0, kIdentityStart), c.iterations);
        }

        reference->setParameters(kIdentityStart);
        reference->m_lambda = 0.001;
        reference->CalDistortionUP();
        double error = reference->CalDistortionSSE();
        for (int attempt = 0; attempt <= c.iterations; ++attempt) {
            reference->MakeMatAB(0);
            reference->CalStepTheta();
            reference->CalDistortionUP();
            const double next = reference->CalDistortionSSE();
            ASSERT_LT(next, error) << attempt;
            error = next;
        }
        EXPECT_EQ(model->m_dblError, error);
        double p[kCalibParamCount], q[kCalibParamCount];
        model->getParameters(p);
        reference->getParameters(q);
        for (int i = 0; i < kCalibParamCount; ++i)
            EXPECT_EQ(p[i], q[i]) << i;
    }
}

// ---- calcCalibrationParameter ---------------------------------------------------------------

struct FitResult {
    double params[kCalibParamCount];
    int iterations;
    double error;
};

FitResult runFit(bool bAuto, const double* projection, const std::vector<cv::Point2d>& camera,
                 const std::vector<cv::Point2d>& window)
{
    FitResult r{};
    calcCalibrationParameter(bAuto, nullptr, projection, static_cast<int>(camera.size()), camera.data(),
                             window.data(), r.params, &r.iterations, &r.error);
    return r;
}

void setLens(unsigned char lens, int fw)
{
    g_val.eLensType = lens;
    g_val.nFwVersion = fw;
}

// All six variants end at error 0 without a step; the tie goes to variant 0, whose start is the
// identity with the radial centre (640, 480) and no distortion.
TEST(CalcCalibrationParameter, TieGoesToTheEarliestVariant)
{
    setLens(3, 10);
    const double projection[9] = {2, 0.1, 30, 0.05, 2, 40, 1e-5, 2e-5, 1};
    const FitResult r = runFit(true, projection, {}, {});
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.error, 0.0);
    for (int i = 0; i < kCalibParamCount; ++i)
        EXPECT_EQ(r.params[i], kIdentityStart[i]) << i;
    EXPECT_EQ(m_psCalibWide, nullptr);
}

// Without bAuto only variants 0 and 1 run: neither the lens nor the homography is read (a null
// homography is fine), and the result is the better of the two runs made directly.
TEST(CalcCalibrationParameter, ManualRunsVariantsZeroAndOneOnly)
{
    const std::array<cv::Point2d, 4> corners = {{{200, 130}, {1090, 100}, {1130, 630}, {160, 600}}};
    CameraModel truth;
    ASSERT_TRUE(CameraModel::fromCorners(kPresets[0].radial, corners, 1280, 800, &truth));
    std::vector<cv::Point2d> window = autoMarks(1280, 800);
    window.resize(16);
    std::vector<cv::Point2d> camera(window.size());
    for (size_t i = 0; i < window.size(); ++i)
        ASSERT_TRUE(truth.windowToCamera(window[i], &camera[i])) << i;

    setLens(3, 9);
    const FitResult a = runFit(false, nullptr, camera, window);
    setLens(1, 30);
    const FitResult b = runFit(false, nullptr, camera, window);
    for (int i = 0; i < kCalibParamCount; ++i)
        EXPECT_EQ(a.params[i], b.params[i]) << i;
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.iterations, b.iterations);

    // The same two runs made directly. Their timing budgets are far from spent here, so the runs
    // are reproducible.
    double best[kCalibParamCount] = {};
    double bestError = std::numeric_limits<double>::max();
    int bestIterations = 0;
    for (int variant = 0; variant < 2; ++variant) {
        auto model = std::make_unique<CalibrationWide>();
        for (size_t i = 0; i < camera.size(); ++i) {
            model->m_id_pt[i] = camera[i];
            model->m_ip_pt[i] = window[i];
        }
        model->m_nRealCornerCount = static_cast<int>(camera.size());
        model->CalibrationMain(false, false, variant, kIdentityStart);
        if (model->m_dblError < bestError) {
            bestError = model->m_dblError;
            bestIterations = model->m_nIteration;
            model->getParameters(best);
        }
    }
    EXPECT_EQ(a.error, bestError);
    EXPECT_EQ(a.iterations, bestIterations);
    for (int i = 0; i < kCalibParamCount; ++i)
        EXPECT_EQ(a.params[i], best[i]) << i;
}

// When no variant ends with a finite error the result carries the largest finite double, which
// every acceptance bound rejects.
TEST(CalcCalibrationParameter, NoFiniteErrorGivesTheLargestFiniteDouble)
{
    setLens(1, 0);
    const double projection[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<cv::Point2d> camera(20, cv::Point2d(300, 200));
    std::vector<cv::Point2d> window(20, cv::Point2d(600, 400));
    camera[3].y = std::numeric_limits<double>::quiet_NaN();
    const FitResult r = runFit(true, projection, camera, window);
    EXPECT_EQ(r.error, std::numeric_limits<double>::max());
}

// A count beyond the 25 pairs the model holds is clamped instead of overrunning its arrays.
TEST(CalcCalibrationParameter, ClampsThePairCount)
{
    setLens(0, 0);
    std::vector<cv::Point2d> camera, window;
    for (int i = 0; i < 40; ++i) {
        camera.emplace_back(100 + 25 * i, 60 + 15 * i);
        window.push_back(camera.back());
    }
    const FitResult r = runFit(false, nullptr, camera, window);
    EXPECT_EQ(r.error, 0.0);
    EXPECT_EQ(r.iterations, 0);
}

// ---- accuracy on synthetic pairs ------------------------------------------------------------

struct Scene {
    const char* name;
    int presetIndex;  // into kPresets: the true radial part and the lens that g_val reports
    int w, h;
    double margin;    // of the auto layout for that window
    std::array<cv::Point2d, 4> corners;  // camera pixels of the window's corners
};
const Scene kScenes[] = {
    {"lens1_1920x1080", 0, 1920, 1080, 105.0, {{{180, 110}, {1110, 80}, {1150, 650}, {140, 610}}}},
    {"lens2_1280x800", 1, 1280, 800, 70.0, {{{230, 90}, {1050, 120}, {1080, 620}, {200, 660}}}},
    {"lens4_1920x1080", 2, 1920, 1080, 105.0, {{{160, 140}, {1120, 140}, {1050, 600}, {230, 600}}}},
    {"lens3_fw9_1280x800", 3, 1280, 800, 70.0, {{{260, 150}, {1010, 130}, {1040, 590}, {240, 610}}}},
    {"lens3_fw10_1920x1080", 4, 1920, 1080, 105.0, {{{250, 160}, {1030, 170}, {1010, 580}, {270, 570}}}},
    {"lens0_1280x800", 6, 1280, 800, 70.0, {{{150, 80}, {1140, 100}, {1120, 650}, {170, 630}}}},
};

struct ScenePairs {
    CameraModel truth;
    std::vector<cv::Point2d> camera, window;
    double projection[9];
};

// The scene's true model, its auto marks and the camera points that see them; fatal failure when
// the model cannot be built or a mark has no camera point (callers wrap it in
// ASSERT_NO_FATAL_FAILURE).
void makePairs(const Scene& s, ScenePairs* sp)
{
    ASSERT_TRUE(CameraModel::fromCorners(kPresets[s.presetIndex].radial, s.corners, s.w, s.h, &sp->truth));
    sp->window = autoMarks(s.w, s.h);
    sp->camera.resize(sp->window.size());
    for (size_t i = 0; i < sp->window.size(); ++i)
        ASSERT_TRUE(sp->truth.windowToCamera(sp->window[i], &sp->camera[i])) << i;
    // The marker homography is only a rough start: the truth scaled by 1 % and shifted.
    std::copy(sp->truth.params().begin(), sp->truth.params().begin() + 8, sp->projection);
    sp->projection[8] = 1.0;
    for (int i = 0; i < 6; ++i)
        sp->projection[i] *= 1.01;
    sp->projection[2] += 6.0;
    sp->projection[5] -= 4.0;
}

// Exact pairs: the fitted model follows the truth within 0.05 window pixel over the whole
// 1280 x 720 camera grid, sampled every 8 pixels.
TEST(CalcCalibrationParameter, RecoversTheTrueModelFromExactPairs)
{
    for (const Scene& s : kScenes) {
        SCOPED_TRACE(s.name);
        ScenePairs sp;
        ASSERT_NO_FATAL_FAILURE(makePairs(s, &sp));
        for (size_t i = 0; i < sp.camera.size(); ++i)
            ASSERT_LT(cv::norm(sp.truth.cameraToWindow(sp.camera[i]) - sp.window[i]), 1e-8);
        setLens(kPresets[s.presetIndex].lens, kPresets[s.presetIndex].fw);
        const FitResult r = runFit(true, sp.projection, sp.camera, sp.window);
        const synthetic::MapDeviation d =
            synthetic::compareOverCamera(sp.truth, modelOf(r.params), 8);
        std::printf("[ exact    ] %-22s error %.3g after %d iterations; camera grid worst %.4f px, rms %.4f px\n",
                    s.name, r.error, r.iterations, d.worst, d.rms);
        EXPECT_LT(r.error, 1e-6);
        EXPECT_LT(d.worst, 0.05);
    }
}

// Camera points perturbed by 0.3 pixel of Gaussian noise (seeded). The fit minimises the same
// sum of squares as the true model's residual on the noisy pairs, so its error can be no larger
// than that residual (up to the single-precision corrected points: 0.1 %). Where the marks lie the
// fitted map stays near the truth: with sigma the noise in window pixels per coordinate (0.3 times
// the true model's local scale at the marks, RMS), 13 parameters fitted to 40 coordinates keep
// about sqrt(13 / 40) of it, so the expected distance is sqrt(2 * 13 / 40) sigma RMS; the worst
// point of the span is held to four times that.
TEST(CalcCalibrationParameter, NoisyPairsStayWithinWhatTheNoiseExplains)
{
    std::mt19937 rng(20240531);
    std::normal_distribution<double> noise(0.0, 0.3);
    for (const Scene& s : kScenes) {
        SCOPED_TRACE(s.name);
        ScenePairs sp;
        ASSERT_NO_FATAL_FAILURE(makePairs(s, &sp));
        for (cv::Point2d& c : sp.camera)
            c += cv::Point2d(noise(rng), noise(rng));
        double trueResidual = 0.0;
        for (size_t i = 0; i < sp.camera.size(); ++i) {
            const cv::Point2d e = sp.truth.cameraToWindow(sp.camera[i]) - sp.window[i];
            trueResidual += e.dot(e);
        }
        setLens(kPresets[s.presetIndex].lens, kPresets[s.presetIndex].fw);
        const FitResult r = runFit(true, sp.projection, sp.camera, sp.window);
        const CameraModel fitted = modelOf(r.params);
        const cv::Rect2d span(s.margin, s.margin, s.w - 1 - 2 * s.margin, s.h - 1 - 2 * s.margin);
        const synthetic::MapDeviation inSpan = synthetic::compareOverCamera(sp.truth, fitted, 8, &span);
        const synthetic::MapDeviation whole = synthetic::compareOverCamera(sp.truth, fitted, 8);
        double scale2 = 0.0;
        for (const cv::Point2d& c : sp.camera) {
            const cv::Point2d ex = (sp.truth.cameraToWindow(c + cv::Point2d(0.5, 0)) - sp.truth.cameraToWindow(c - cv::Point2d(0.5, 0)));
            const cv::Point2d ey = (sp.truth.cameraToWindow(c + cv::Point2d(0, 0.5)) - sp.truth.cameraToWindow(c - cv::Point2d(0, 0.5)));
            scale2 += (ex.dot(ex) + ey.dot(ey)) / 2;
        }
        const double sigma = 0.3 * std::sqrt(scale2 / sp.camera.size());
        const double spanBound = 4.0 * std::sqrt(2.0 * 13.0 / 40.0) * sigma;
        std::printf("[ noisy    ] %-22s error %.3f (true model %.3f) after %d iterations; "
                    "mark span worst %.3f px (bound %.3f) rms %.3f px; camera grid worst %.3f px\n",
                    s.name, r.error, trueResidual, r.iterations, inSpan.worst, spanBound, inSpan.rms, whole.worst);
        EXPECT_LE(r.error, trueResidual * 1.001);
        EXPECT_LT(inSpan.worst, spanBound);
    }
}

}  // namespace
