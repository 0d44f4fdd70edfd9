#include "setup-older/engine/CalibrationFit.h"

#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "setup-older/engine/MatrixInversion.h"

#include <algorithm>

namespace older {

namespace {

static_assert(kCalibParamCount == kMatrixSize, "one row of the normal equations per parameter");

// Fixed start of both runs: identity projection and no distortion about the image centre (run 1)
// or a centre lower in the image (run 2), where the module's lens centre lies.
constexpr double kStartCentreX = 640.0;
constexpr double kStartCentreYRun1 = 360.0;
constexpr double kStartCentreYRun2 = 480.0;
// Damping at the start of a run and after every step that lowered the error at once.
constexpr double kLambdaStart = 0.001;
// A raise of the damping beyond this ends the run.
constexpr double kLambdaLimit = 1e7;
// The loop head's error bound, squared window pixels; the damping is always below kLambdaLimit
// there, so it never ends the loop on its own.
constexpr double kErrorHead = 16.0;
// Iterations after which a run ends even if it keeps improving.
constexpr int kMaxIterations = 4097;
// Accepted when the mean squared residual stays below this, window pixels squared (RMS 8 px).
constexpr double kAcceptedErrorPerPoint = 64.0;
// Pairs the fit can hold; fewer than kPointsNeeded are not fitted.
constexpr int kMaxPairs = kPatternCount;
constexpr int kPointsNeeded = 12;

// The fit's pairs, parameters, damping and normal equations. The model class supplies the
// corrected and model points (corrected points in single precision), the residual sum and the
// normal equations; the step, the loop and the inversion are the older fit's own.
CalibrationWide g_fit;

void storeRun(int iterations, double error)
{
    g_val.nCalibIteration = iterations;
    g_val.dblCalibError = error;
}

}  // namespace

int m_nMatInvertMethod = 1;

bool CalStepTheta()
{
    for (int j = 0; j < kCalibParamCount; ++j)
        g_fit.m_aadblMatrixA[j][j] += g_fit.m_lambda;
    double inverse[kCalibParamCount][kCalibParamCount];
    bool inverted = false;
    switch (m_nMatInvertMethod) {
    case 1:
        inverted = cvmInvert1(g_fit.m_aadblMatrixA, inverse);
        break;
    case 2:
        inverted = cvmInvert2(g_fit.m_aadblMatrixA, inverse);
        break;
    case 3:
        inverted = cvmInvert3(g_fit.m_aadblMatrixA, inverse);
        break;
    default:
        break;
    }
    if (!inverted)
        return false;
    double step[kCalibParamCount];
    cvmMul_(inverse, g_fit.m_adblMatrixB, step);
    double p[kCalibParamCount];
    g_fit.getParameters(p);
    for (int k = 0; k < kCalibParamCount; ++k)
        p[k] += step[k];
    g_fit.setParameters(p);
    return true;
}

void CalDistortion(int mode)
{
    storeRun(0, 0.0);
    g_fit.m_lambda = kLambdaStart;
    const double start[kCalibParamCount] = {
        1, 0, 0, 0, 1, 0, 0, 0, kStartCentreX, mode == 1 ? kStartCentreYRun1 : kStartCentreYRun2, 0, 0, 0};
    g_fit.setParameters(start);
    g_fit.CalDistortionUP();
    double e = g_fit.CalDistortionSSE();
    int iterations = 0;
    bool raised = false;

    // Every exit stores the error of the parameters left in the model.
    while (e > kErrorHead || g_fit.m_lambda < kLambdaLimit) {
        g_fit.MakeMatAB(mode);
        if (!CalStepTheta())
            break;
        g_fit.CalDistortionUP();
        double e2 = g_fit.CalDistortionSSE();
        if (e2 >= e) {
            // A worse step is not taken back: each retry starts where the last one left.
            do {
                g_fit.m_lambda *= 10.0;
                g_fit.MakeMatAB(mode);
                if (!CalStepTheta())
                    return storeRun(iterations, e2);
                g_fit.CalDistortionUP();
                e2 = g_fit.CalDistortionSSE();
                if (g_fit.m_lambda > kLambdaLimit)
                    return storeRun(iterations, e2);
            } while (!(e2 < e));
            raised = true;
        }
        if (e > e2) {
            if (raised) {
                g_fit.m_lambda /= 10.0;
                raised = false;
            } else {
                g_fit.m_lambda = kLambdaStart;
            }
        }
        e = e2;
        if (++iterations == kMaxIterations)
            break;
    }
    storeRun(iterations, e);
}

bool AC_CalcCalibParameter(int n, const CvPointD* camera, const CvPointD* window, double* params, int method)
{
    if (n < 1 || n > kMaxPairs)
        return false;
    g_fit.m_nRealCornerCount = n;
    m_nMatInvertMethod = method;
    std::copy(camera, camera + n, g_fit.m_id_pt);
    std::copy(window, window + n, g_fit.m_ip_pt);

    double tp1[kCalibParamCount];
    CalDistortion(1);
    g_fit.getParameters(tp1);
    g_val.nCalibIteration1 = g_val.nCalibIteration;
    g_val.dblCalibError1 = g_val.dblCalibError;

    double tp2[kCalibParamCount];
    CalDistortion(2);
    g_fit.getParameters(tp2);
    g_val.nCalibIteration2 = g_val.nCalibIteration;
    g_val.dblCalibError2 = g_val.dblCalibError;

    // Run 2 is kept unless run 1 is strictly better.
    const bool keepRun1 = g_val.dblCalibError2 > g_val.dblCalibError1;
    const double* kept = keepRun1 ? tp1 : tp2;
    g_fit.setParameters(kept);
    std::copy(kept, kept + kCalibParamCount, params);
    storeRun(keepRun1 ? g_val.nCalibIteration1 : g_val.nCalibIteration2,
             keepRun1 ? g_val.dblCalibError1 : g_val.dblCalibError2);
    return true;
}

bool AC_CallCalcCalibParameter(double* params)
{
    CvPointD camera[kMaxPairs];
    CvPointD window[kMaxPairs];
    int n = 0;
    for (int i = 0; i < kPatternCount; ++i) {
        const CvPointF& p = g_val.asCenterOfPatternsTwk[i];
        if (!(p.x > 3.0f && p.y > 3.0f))
            continue;
        camera[n] = CvPointD(p.x, p.y);
        window[n] = acWindow[i];
        ++n;
    }
    bool accepted = false;
    if (n >= kPointsNeeded && AC_CalcCalibParameter(n, camera, window, params, 3))
        accepted = kAcceptedErrorPerPoint * static_cast<double>(n) > g_val.dblCalibError;
    g_val.nCalibResult = accepted ? 1 : 0;
    return accepted;
}

}  // namespace older
