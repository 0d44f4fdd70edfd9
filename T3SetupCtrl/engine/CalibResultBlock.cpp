/*
 * Holds the state that recognition and the fits share, with two resets that leave the set-up
 * fields, point offsets, homography and window targets as they were.
 */
#include "T3SetupCtrl/engine/CalibResultBlock.h"

#include <algorithm>

CalibResultBlock g_val{};
CvPointD acWindow[kMaxMarks];
CvPointD WindowPoint[kMaxMarks];
ScreenResolution szScreenResolution{1920, 1080};
Calibration* m_psCalibration = nullptr;
CalibrationWide* m_psCalibWide = nullptr;

// Zero in nCalibResult reads as failed, so an earlier accepted fit does not outlast a reset.
static void clearFitFields()
{
    g_val.nCalibIteration = 0;
    g_val.dblCalibError = 0.0;
    g_val.nCalibResult = 0;
}

void clear_ac_result()
{
    std::fill(std::begin(g_val.asCenterOfPatternsOrg), std::end(g_val.asCenterOfPatternsOrg), CvPointF());
    std::fill(std::begin(g_val.asCenterOfPatternsTwk), std::end(g_val.asCenterOfPatternsTwk), CvPointF());
    clearFitFields();
}

void clear_mc_result()
{
    std::fill(std::begin(g_val.asCenterOfPatternsTwk), std::end(g_val.asCenterOfPatternsTwk), CvPointF());
    clearFitFields();
}
