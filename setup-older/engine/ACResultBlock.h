#pragma once

#include "T3SetupCtrl/engine/CvPoints.h"

#include <opencv2/core/types.hpp>

#include <cstdint>

class Calibration;
class CalibrationWide;

// The older program's calibration engine: recognition of its 16-disc pattern in the two images
// the older module prepares, and the fit of the 13 calibration parameters. It reuses the newer
// engine's names with other meanings, so it lives in its own namespace. GUI thread only: the
// state below is not guarded and one calibration runs at a time.
namespace older {

// The pattern: 16 discs in 4 rows of 4, grid index = row x 4 + column. Index i of every per-disc
// array (centres, offsets, window targets, reference positions) is the same disc.
constexpr int kPatternCount = 16;

// The calibration result record shared by the recognition, the fit and the controller.
// A centre counts as found when both its x and its y are greater than 3; (0, 0) is "not found".
struct ACResultBlock {
    CvPointF asCenterOfPatternsOrg[kPatternCount];  // recognised disc centres, camera pixels
    CvPointF asCenterOfPatternsTwk[kPatternCount];  // the same with their point offsets: the fit's input
    int16_t nScreenWidth;                           // calibration window size, pixels
    int16_t nScreenHeight;
    int32_t nCalibIteration;   // iterations of the kept fit run
    double dblCalibError;      // its sum of squared residuals, window pixels squared
    int32_t nCalibIteration1;  // iterations and errors of fit runs 1 and 2
    int32_t nCalibIteration2;
    double dblCalibError1;
    double dblCalibError2;
    int32_t nCalibResult;          // 1 accepted, 0 not
    cv::Rect sLargestContourRect;  // widened box of the screen area in image 2; zero when none
    int32_t eResolutionType;       // eResolution of the run; 3 (FHD) picks the FHD reference data
    uint8_t bCeilingMount;         // mounting flags of the run, kept for the controller
    uint8_t bRearScreen;
};

extern ACResultBlock g_val;               // process lifetime, zero at start-up
extern CvPointD acWindow[kPatternCount];  // window position of each disc of the run
// Aspect correction of the run: projector aspect (16/9 FHD, else 1.6) over the window's.
extern double g_diffRatio;
// The run objects of one recognition: its homography and its model (fixed lens, zero projection).
// Set by AC_CallFindPatternCenter for the length of the run, null otherwise.
extern Calibration* m_psCalibration;
extern CalibrationWide* m_psCalibWide;

// Zeroes both centre arrays and every field from nCalibIteration to sLargestContourRect; the
// window size, the resolution and the mounting flags stay.
void clear_ac_result();
// Copies the 16 window positions of the discs (corners[16], window pixels) into acWindow and the
// window size and mounting flags into g_val.
void setAutoCalParameter(const Point2D32f* corners, int ceiling, int rear, int width, int height);

}  // namespace older
