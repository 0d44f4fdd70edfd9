#include "T3SetupCtrl/engine/CalibrationWide.h"

#include "T3SetupCtrl/engine/BudgetClock.h"
#include "T3SetupCtrl/engine/CalibResultBlock.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Parameter indexes of CalibParams, also the column order of the normal equations.
enum ParamIndex { H11, H12, H13, H21, H22, H23, H31, H32, CX, CY, K1, K2, K3 };

// CalibParams is copied to and from arrays of 13 doubles as bytes (memcpy): indexing past h11
// through a pointer would be undefined.
static_assert(sizeof(CalibParams) == kCalibParamCount * sizeof(double), "CalibParams has no padding");

// Wall-time budget of one fit run in milliseconds: the fit holds the GUI thread, six runs at most.
constexpr qint64 kFitBudgetMs = 2000;
constexpr qint64 kNsPerMs = 1000000;
// Successful steps after which a fit ends even if it keeps improving.
constexpr int kMaxIterations = 4097;
// Damping at the start of a fit and after every step that lowered the error at once.
constexpr double kLambdaStart = 0.001;
// A raise of the damping beyond this ends the fit: eleven raises in a row from kLambdaStart.
constexpr double kLambdaLimit = 1e7;
// The loop head's error bound, squared window pixels; it never ends the loop on its own because
// the damping is below kLambdaLimit at every head.
constexpr double kErrorHead = 16.0;

// Radial correction: pow(r2, 3.0) as the whole-model evaluation forms it.
void radialCorrection(const CalibParams& p, double x, double y, double* u, double* v)
{
    const double dx = x - p.cx;
    const double dy = y - p.cy;
    const double r2 = dx * dx + dy * dy;
    const double f = 1.0 + p.k1 * r2 + p.k2 * r2 * r2 + p.k3 * std::pow(r2, 3.0);
    *u = p.cx + dx * f;
    *v = p.cy + dy * f;
}

// Step 3 of the model: the projective transform with h33 = 1; D = 0 is not guarded.
void projective(const CalibParams& p, double u, double v, double* X, double* Y)
{
    const double d = p.h31 * u + p.h32 * v + 1.0;
    *X = (p.h11 * u + p.h12 * v + p.h13) / d;
    *Y = (p.h21 * u + p.h22 * v + p.h23) / d;
}

// The value narrowed to single precision and widened back. Out of line on purpose: GCC 12 at -O2
// vectorises the narrowing of x and y of one point and drops the round trip (wrong code), so the
// fit would see unrounded points.
[[gnu::noinline]] double roundToSingle(double value)
{
    return static_cast<float>(value);
}

// The lens presets: start values of cx, cy, k1, k2, k3 by lens type (lens 3 by firmware number).
struct LensPreset {
    double cx, cy, k1, k2, k3;
};
constexpr LensPreset kPresetLens1{682.6771, 325.4162, 2.945825e-07, 2.667841e-13, -1.078467e-19};
constexpr LensPreset kPresetLens2And4{619.8648, 330.0687, 1.12361e-08, 1.89171e-12, -4.075417e-19};
constexpr LensPreset kPresetLens3Old{612.0396, 325.86, 1.357969e-06, -1.929077e-13, 1.002503e-17};
constexpr LensPreset kPresetLens3New{617.2931, 351.1378, 1.330351e-06, -7.278473e-13, 9.205437e-18};
constexpr LensPreset kPresetNone{640.0, 360.0, 0.0, 0.0, 0.0};
// Lens 3 firmware numbers from this one on take the newer preset.
constexpr int kLens3NewFirmware = 10;

// Number of start variants of an auto and of a manual fit.
constexpr int kAutoVariants = 6;
constexpr int kManualVariants = 2;

}  // namespace

CalibrationWide::CalibrationWide() : m_nRealCornerCount(kMaxMarks) {}

void CalibrationWide::setParameters(const double* p)
{
    std::memcpy(&m_tp, p, sizeof(CalibParams));
}

void CalibrationWide::getParameters(double* p) const
{
    std::memcpy(p, &m_tp, sizeof(CalibParams));
}

void CalibrationWide::shiftParameters(int dx, int dy)
{
    m_tp.cx += dx;
    m_tp.cy += dy;
}

void CalibrationWide::FisheyeLensTransform(double x, double y, double* u, double* v) const
{
    radialCorrection(m_tp, x, y, u, v);
}

void CalibrationWide::CalPositionFisheye(double x, double y, double* u, double* v) const
{
    FisheyeLensTransform(x, y, u, v);
}

void CalibrationWide::CalPosition(double x, double y, double* X, double* Y) const
{
    double u = 0.0;
    double v = 0.0;
    radialCorrection(m_tp, x, y, &u, &v);
    projective(m_tp, u, v, X, Y);
}

void CalibrationWide::CalDistortionUP()
{
    const CalibParams& p = m_tp;
    for (int i = 0; i < m_nRealCornerCount; ++i) {
        const double dx = m_id_pt[i].x - p.cx;
        const double dy = m_id_pt[i].y - p.cy;
        const double r2 = dx * dx + dy * dy;
        const double f = 1.0 + p.k1 * r2 + p.k2 * r2 * r2 + p.k3 * r2 * r2 * r2;
        // The fit sees the corrected point in single precision; the whole-model evaluation does not.
        const double u = roundToSingle(p.cx + dx * f);
        const double v = roundToSingle(p.cy + dy * f);
        m_iu_pt[i] = CvPointD(u, v);
        projective(p, u, v, &m_ip_cpt[i].x, &m_ip_cpt[i].y);
    }
}

double CalibrationWide::CalDistortionSSE() const
{
    double sum = 0.0;
    for (int i = 0; i < m_nRealCornerCount; ++i) {
        const double ex = m_ip_pt[i].x - m_ip_cpt[i].x;
        const double ey = m_ip_pt[i].y - m_ip_cpt[i].y;
        sum += ex * ex + ey * ey;
    }
    return sum;
}

void CalibrationWide::MakeMatAB(int mode)
{
    std::memset(m_aadblMatrixA, 0, sizeof(m_aadblMatrixA));
    std::memset(m_adblMatrixB, 0, sizeof(m_adblMatrixB));
    std::memset(m_DX, 0, sizeof(m_DX));
    std::memset(m_DY, 0, sizeof(m_DY));

    // Modes 0, 2 and 4 take the exact derivative of X by h11 and h12; the others put the target
    // point in place of the corrected point there.
    const bool exactJacobian = mode == 0 || mode == 2 || mode == 4;
    const CalibParams& p = m_tp;

    for (int i = 0; i < m_nRealCornerCount; ++i) {
        const double u = m_iu_pt[i].x;
        const double v = m_iu_pt[i].y;
        const double X = m_ip_pt[i].x;
        const double Y = m_ip_pt[i].y;
        const double Xm = m_ip_cpt[i].x;
        const double Ym = m_ip_cpt[i].y;
        const double x = m_id_pt[i].x;
        const double y = m_id_pt[i].y;

        const double D = p.h31 * u + p.h32 * v + 1.0;
        const double Nx = p.h11 * u + p.h12 * v + p.h13;
        const double Ny = p.h21 * u + p.h22 * v + p.h23;

        m_DX[H11] = (exactJacobian ? u : X) / D;
        m_DX[H12] = (exactJacobian ? v : Y) / D;
        m_DX[H13] = 1.0 / D;
        m_DX[H31] = -u * X / D;
        m_DX[H32] = -v * X / D;
        m_DY[H21] = u / D;
        m_DY[H22] = v / D;
        m_DY[H23] = 1.0 / D;
        m_DY[H31] = -u * Y / D;
        m_DY[H32] = -v * Y / D;

        const double D2 = D * D;
        const double dXdu = (D * p.h11 - p.h31 * Nx) / D2;
        const double dXdv = (D * p.h12 - p.h32 * Nx) / D2;
        const double dYdu = (D * p.h21 - p.h31 * Ny) / D2;
        const double dYdv = (D * p.h22 - p.h32 * Ny) / D2;

        const double dx = x - p.cx;
        const double dy = y - p.cy;
        const double r2 = dx * dx + dy * dy;
        const double r6 = std::pow(r2, 3.0);
        const double q = p.k1 * r2 + p.k2 * r2 * r2 + p.k3 * r6;
        const double g = p.k1 + 2.0 * p.k2 * r2 + 3.0 * p.k3 * r2 * r2;

        // Derivatives of the corrected point (u, v) by cx, cy, k1, k2, k3.
        const double dudc[5] = {-q - 2.0 * g * dx * dx, -2.0 * g * dx * dy, dx * r2, dx * r2 * r2, dx * r6};
        const double dvdc[5] = {-2.0 * g * dx * dy, -q - 2.0 * g * dy * dy, dy * r2, dy * r2 * r2, dy * r6};
        for (int c = 0; c < 5; ++c) {
            m_DX[CX + c] = dXdu * dudc[c] + dXdv * dvdc[c];
            m_DY[CX + c] = dYdu * dudc[c] + dYdv * dvdc[c];
        }

        const double ex = X - Xm;
        const double ey = Y - Ym;
        for (int j = 0; j < kCalibParamCount; ++j) {
            for (int l = 0; l < kCalibParamCount; ++l)
                m_aadblMatrixA[j][l] += m_DX[j] * m_DX[l] + m_DY[j] * m_DY[l];
            m_adblMatrixB[j] += m_DX[j] * ex + m_DY[j] * ey;
        }
    }
}

void CalibrationWide::CalStepTheta()
{
    for (int j = 0; j < kCalibParamCount; ++j)
        m_aadblMatrixA[j][j] += m_lambda;

    // Headers over fixed buffers: the step allocates no matrix of its own.
    double inverse[kCalibParamCount][kCalibParamCount];
    double step[kCalibParamCount];
    const cv::Mat a(kCalibParamCount, kCalibParamCount, CV_64FC1, m_aadblMatrixA);
    cv::Mat aInv(kCalibParamCount, kCalibParamCount, CV_64FC1, inverse);
    const cv::Mat b(kCalibParamCount, 1, CV_64FC1, m_adblMatrixB);
    cv::Mat s(kCalibParamCount, 1, CV_64FC1, step);

    // A singular matrix gives a zero inverse, hence a zero step; the damping then rises.
    cv::invert(a, aInv, cv::DECOMP_LU);
    cv::gemm(aInv, b, 1.0, cv::noArray(), 0.0, s);

    double p[kCalibParamCount];
    getParameters(p);
    for (int j = 0; j < kCalibParamCount; ++j)
        p[j] += step[j];
    setParameters(p);
}

int CalibrationWide::CalDistortion(bool, bool, int mode, const double* start)
{
    m_lambda = kLambdaStart;
    setParameters(start);
    CalDistortionUP();
    double e = CalDistortionSSE();
    const BudgetClock& clock = budgetClock();
    const qint64 startNs = clock.nowNs();
    int k = 0;
    bool raised = false;

    const auto finish = [this](int iterations, double error) {
        m_nIteration = iterations;
        m_dblError = error;
        return iterations;
    };
    const auto attempt = [this, mode]() {
        MakeMatAB(mode);
        CalStepTheta();
        CalDistortionUP();
        return CalDistortionSSE();
    };

    for (;;) {
        const double prev = e;
        if (!(e > kErrorHead || m_lambda < kLambdaLimit))
            return finish(k, prev);
        e = attempt();
        for (;;) {
            // Whole milliseconds, as a millisecond timer reads them.
            if ((clock.nowNs() - startNs) / kNsPerMs > kFitBudgetMs)
                return finish(k, e);
            // An error that is not a number counts as lower here, and then leaves the damping as
            // it is below.
            if (!(e >= prev))
                break;
            // A worse step is not taken back: the retry starts where it left the parameters.
            m_lambda *= 10.0;
            e = attempt();
            raised = true;
            if (m_lambda > kLambdaLimit)
                return finish(k, e);
        }
        if (e < prev) {
            if (raised) {
                m_lambda /= 10.0;
                raised = false;
            } else {
                m_lambda = kLambdaStart;
            }
        }
        ++k;
        if (k >= kMaxIterations)
            return finish(kMaxIterations, e);
    }
}

int CalibrationWide::CalibrationMain(bool, bool, int mode, const double* start)
{
    return CalDistortion(false, false, mode, start);
}

void setPrecalcDistortionParameter(unsigned char lens, double* params)
{
    const LensPreset* preset = &kPresetNone;
    switch (lens) {
    case LENS_1:
        preset = &kPresetLens1;
        break;
    case LENS_2:
    case LENS_4:
        preset = &kPresetLens2And4;
        break;
    case LENS_3:
        preset = g_val.nFwVersion < kLens3NewFirmware ? &kPresetLens3Old : &kPresetLens3New;
        break;
    default:
        break;
    }
    params[CX] = preset->cx;
    params[CY] = preset->cy;
    params[K1] = preset->k1;
    params[K2] = preset->k2;
    params[K3] = preset->k3;
}

void calcCalibrationParameter(bool bAuto, const cv::Mat* /*image*/, const double* adblProjection, int n,
                              const CvPointD* camera, const CvPointD* screen, double* params,
                              int* iterations, double* error)
{
    // The model holds at most kMaxMarks pairs; a longer or negative count is clamped.
    n = std::clamp(n, 0, static_cast<int>(kMaxMarks));

    CalibrationWide* model = new CalibrationWide[1];
    m_psCalibWide = model;
    std::copy(camera, camera + n, model->m_id_pt);
    std::copy(screen, screen + n, model->m_ip_pt);

    const int variants = bAuto ? kAutoVariants : kManualVariants;
    double bestParams[kCalibParamCount] = {};
    double bestError = std::numeric_limits<double>::max();
    int bestIterations = 0;

    for (int variant = 0; variant < variants; ++variant) {
        double start[kCalibParamCount] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0};
        if (variant < 2) {
            start[CX] = 640.0;
            start[CY] = 480.0;
            start[K1] = start[K2] = start[K3] = 0.0;
        } else {
            setPrecalcDistortionParameter(g_val.eLensType, start);
        }
        if (variant >= 4)
            std::copy(adblProjection, adblProjection + 8, start);

        model->m_nRealCornerCount = n;
        model->CalibrationMain(false, false, variant, start);

        // Strictly smaller wins: the earlier variant keeps a tie, and an error that is not a
        // finite number is never chosen. Variant 0 stands in when no error is finite; the error
        // reported then is the largest finite double, which every acceptance bound rejects.
        const bool better = model->m_dblError < bestError;
        if (better)
            bestError = model->m_dblError;
        if (better || variant == 0) {
            model->getParameters(bestParams);
            bestIterations = model->m_nIteration;
        }
    }

    std::copy(bestParams, bestParams + kCalibParamCount, params);
    *iterations = bestIterations;
    *error = bestError;

    delete[] model;
    // Nothing may reach the freed model through the global.
    m_psCalibWide = nullptr;
}
