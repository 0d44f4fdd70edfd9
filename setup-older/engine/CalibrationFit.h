#pragma once

#include "setup-older/engine/ACResultBlock.h"

// The older program's fit of the 13 calibration parameters (the lens-and-projection model of
// CalibrationWide) to the found disc centres, by Levenberg-Marquardt in two runs from fixed
// starts, and its acceptance. No time limit: a run ends when a step fails, the damping passes
// 1e7, or after 4097 iterations. GUI thread only; the fit's state is process-wide and one fit
// runs at a time; a fit allocates nothing.
namespace older {

// Matrix inversion of the damped steps (1 Gauss-Jordan, 2 LU, 3 LUP; any other value makes
// every step fail). 1 at start-up; every auto-calibration fit sets 3.
extern int m_nMatInvertMethod;

// The entry after AC_CallFindPatternCenter: fits the offset centres of g_val
// (asCenterOfPatternsTwk, found when x and y are above 3) to acWindow. With 12 to 16 found, writes
// the kept run's parameters into params[13] and the fit fields of g_val, and returns whether the
// mean squared residual is below 64 window pixels squared; with fewer, params stays untouched and
// the result is false. nCalibResult of g_val is set to match.
bool AC_CallCalcCalibParameter(double* params);
// Two runs on n pairs (camera[i] -> window[i]) with the inversion method, the better kept (run 2
// on a tie): its parameters into params[13], both runs' and the kept run's iterations and errors
// into g_val. Returns false, doing nothing, when n is not 1 to 16.
bool AC_CalcCalibParameter(int n, const CvPointD* camera, const CvPointD* window, double* params, int method);
// One run from the start of mode 1 (centre y 360, the target in the h11 and h12 derivatives) or
// mode 2 (centre y 480, exact derivatives) on the pairs of the last AC_CalcCalibParameter; its
// iterations and error into nCalibIteration and dblCalibError of g_val.
void CalDistortion(int mode);
// One damped step on the current normal equations; false, with the parameters unchanged, when the
// damped matrix cannot be inverted by m_nMatInvertMethod.
bool CalStepTheta();

}  // namespace older
