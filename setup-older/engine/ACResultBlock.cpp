/*
 * Holds the state that one host-side calibration shares between controller, recognition and fit:
 * the controller clears the results, loads the window geometry, runs both stages, then reads
 * nCalibResult.
 */
#include "setup-older/engine/ACResultBlock.h"

#include <algorithm>
#include <iterator>

namespace older {

ACResultBlock g_val{};
CvPointD acWindow[kPatternCount];
double g_diffRatio = 1.0;
Calibration* m_psCalibration = nullptr;
CalibrationWide* m_psCalibWide = nullptr;

void clear_ac_result()
{
    std::fill(std::begin(g_val.asCenterOfPatternsOrg), std::end(g_val.asCenterOfPatternsOrg), CvPointF());
    std::fill(std::begin(g_val.asCenterOfPatternsTwk), std::end(g_val.asCenterOfPatternsTwk), CvPointF());
    g_val.nCalibIteration = 0;
    g_val.dblCalibError = 0.0;
    g_val.nCalibIteration1 = 0;
    g_val.nCalibIteration2 = 0;
    g_val.dblCalibError1 = 0.0;
    g_val.dblCalibError2 = 0.0;
    // The controller sends parameters only when this is 1, so a fit that never sets it ends as
    // failed instead of reusing the previous run's verdict.
    g_val.nCalibResult = 0;
    g_val.sLargestContourRect = cv::Rect();
}

void setAutoCalParameter(const Point2D32f* corners, int ceiling, int rear, int width, int height)
{
    // Reads 16 entries unchecked, so corners must be non-null and at least that long.
    for (int i = 0; i < kPatternCount; ++i)
        acWindow[i] = CvPointD(corners[i].x, corners[i].y);
    // The narrowing keeps sizes up to 32767 pixels intact.
    g_val.nScreenWidth = static_cast<int16_t>(width);
    g_val.nScreenHeight = static_cast<int16_t>(height);
    g_val.bCeilingMount = static_cast<uint8_t>(ceiling);
    g_val.bRearScreen = static_cast<uint8_t>(rear);
}

}  // namespace older
