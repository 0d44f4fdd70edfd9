#pragma once

#include "T3SetupCtrl/engine/CvPoints.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <cstdint>

class Calibration;
class CalibrationWide;

// The calibration result record shared by the engine and the controller.
// A centre or point counts as found when both its x and its y are greater than 3; (0, 0) marks
// an id with nothing found.
struct CalibResultBlock {
    CvPointF asCenterOfPatternsOrg[kMaxMarks];  // recognised centre of each grid id, as found
    CvPointF asCenterOfPatternsTwk[kMaxMarks];  // with its point offset, or the module's manual point
    int nPointTweak;                            // number of valid point offsets
    CvPointF asPointTweak[kMaxMarks];           // point offset of each grid id, camera pixels
    int16_t nScreenWidth;                       // calibration window width, pixels
    int16_t nScreenHeight;                      // calibration window height, pixels
    int nCalibIteration;                        // iterations of the best variant of the last fit
    double dblCalibError;                       // its sum of squared residuals, window pixels squared
    int nCalibResult;                           // 1 accepted, 0 failed
    double adblProjection[9];                   // marker homography, ninth element 1
    uint8_t bCeilingMount;
    uint8_t bRearScreen;
    uint8_t eLensType;                          // eLens
    uint8_t bEnvReserved;                       // environment byte (controller's copy only)
    int nFwVersion;                             // firmware number; read only for lens 3
};

// Engine state, GUI thread only. g_val lives for the process and is all zero at start-up.
extern CalibResultBlock g_val;
extern CvPointD acWindow[kMaxMarks];     // window position of each mark: the targets of every fit
extern CvPointD WindowPoint[kMaxMarks];  // copy of acWindow taken at the start of each recognition run
struct ScreenResolution {
    int width;
    int height;
};
extern ScreenResolution szScreenResolution;  // calibration window size; 1920 x 1080 at start-up
extern Calibration* m_psCalibration;         // the recognition run's homography object
extern CalibrationWide* m_psCalibWide;       // the model object in use

// Zero both centre arrays and the fit fields (iterations, error, result).
void clear_ac_result();
// Zero the offset centres and the fit fields; the recognised centres stay.
void clear_mc_result();
