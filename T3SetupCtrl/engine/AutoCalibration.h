#pragma once

#include "T3SetupCtrl/engine/CvPoints.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <opencv2/core/mat.hpp>

// The engine's face to the controller: set-up of a calibration in g_val, the recognition
// pipeline of an auto calibration, the three fit entry points with their acceptance rules, and
// the camera row limit sent with the parameters. GUI thread only; the outcome of a fit is
// nCalibResult of g_val (1 accepted, 0 not), nothing is shown and no error is returned.

// Fills acWindow (n marks, window pixels) and the set-up fields of g_val. Without saved offsets
// (nTweak < 1 or tweak null) the offsets come from the default tables of lens, fw and tableMode
// (mode other than 0 and 1: all 0) and, for lens 3, fw becomes nFwVersion. tweak holds nTweak
// (x, y) pairs, camera pixels. n and nTweak beyond 25 (the arrays' size) are cut to 25.
void setCalibInformation(const Point2D32f* marks, int n, int ceiling, int rear, int width, int height, eLens lens,
                         int nTweak, const float* tweak, int fw, int tableMode);

// Recognises the marks in the normalised capture: fills asCenterOfPatternsOrg (as found),
// asCenterOfPatternsTwk (found ones moved by their point offset) and adblProjection of g_val.
// Unrecognised ids stay (0, 0). Creates and deletes the run objects m_psCalibration and
// m_psCalibWide (null again on return).
void AC_CallFindPatternCenter(const cv::Mat& image);

// The pipeline on the run objects: markers, homography, refined marker centres, circles,
// offsets. org and twk hold 25 entries. Returns false (org and twk untouched) when fewer than 4
// marker ids were recognised.
bool processAutoCalibration(const cv::Mat& image, CvPointF* org, CvPointF* twk, double* projection);

// Auto fit on the offset centres; runs when 12 to 20 centres and at least 2 side ids are valid.
// params (13) is written only when the fit runs. image is not used.
void AC_CallCalcCalibParameter(const cv::Mat* image, double* params);
// Manual fit on the module's points (asCenterOfPatternsTwk); runs only when all
// MAX_CORNERS_WIDE_MC are valid.
void MC_CallCalcCalibParameter(double* params);
// Tuning fit: with an image on the recognised centres without offsets (six variants), with null
// on the module's points (two variants); runs only when all MAX_CORNERS_WIDE_AC are valid.
void SC_CallCalcCalibParameter(const cv::Mat* image, double* params);

// The largest camera row (0 to 719) with a pixel that the model params maps into the top 30 % of
// a width x height window; -1 when there is none. The rows are tested side by side on OpenCV's
// worker threads.
int calcYThreshold(const double* params, int width, int height);
