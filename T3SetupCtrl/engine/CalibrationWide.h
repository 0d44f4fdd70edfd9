#pragma once

#include "T3SetupCtrl/engine/CvPoints.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <opencv2/core/mat.hpp>

// The calibration parameter set, 13 doubles in this order: h11, h12, h13, h21, h22, h23, h31, h32
// (h33 = 1), cx, cy, k1, k2, k3. A camera point is corrected radially about (cx, cy) by
// 1 + k1 r^2 + k2 r^4 + k3 r^6 and then mapped by the projective transform to the window.
struct CalibParams {
    double h11, h12, h13;
    double h21, h22, h23;
    double h31, h32;
    double cx, cy;
    double k1, k2, k3;
};
constexpr int kCalibParamCount = 13;

// The lens-and-projection model: holds point pairs and fits the 13 parameters to them by
// Levenberg-Marquardt. GUI thread only; one instance in use at a time (m_psCalibWide).
class CalibrationWide {
public:
    // Sets only the pair count (25); every other field is written before it is read.
    CalibrationWide();

    // Copy the 13 parameters (CalibParams order) from or to p[0..12].
    void setParameters(const double* p);
    void getParameters(double* p) const;
    // Moves the radial centre: cx += dx, cy += dy.
    void shiftParameters(int dx, int dy);

    // Radial correction of a camera point under the current parameters, in double precision.
    void CalPositionFisheye(double x, double y, double* u, double* v) const;
    void FisheyeLensTransform(double x, double y, double* u, double* v) const;
    // The whole model: camera point to window point; D = 0 is not guarded (infinite or NaN).
    void CalPosition(double x, double y, double* X, double* Y) const;

    // The fit's working steps over the first m_nRealCornerCount pairs. CalDistortionUP: corrected
    // points (narrowed to single precision) and model points; CalDistortionSSE: the sum of squared
    // residuals in window pixels (0 without pairs); MakeMatAB: the normal equations, mode 0, 2, 4
    // exact, 1, 3, 5 with the target in the h11/h12 derivatives; CalStepTheta: one damped step
    // (a singular matrix gives a zero step).
    void CalDistortionUP();
    double CalDistortionSSE() const;
    void MakeMatAB(int mode);
    void CalStepTheta();
    // Levenberg-Marquardt fit from the 13 start values, at most 2000 ms and 4097 steps; leaves the
    // parameters of the last step in m_tp and the error in m_dblError; returns the iteration count.
    // Never reports failure: a bad fit shows as a large error. The flags have no effect.
    int CalDistortion(bool, bool, int mode, const double* start);
    int CalibrationMain(bool, bool, int mode, const double* start);

    CvPointD m_id_pt[kMaxMarks];   // camera points of the pairs
    CvPointD m_ip_pt[kMaxMarks];   // target window points, same index
    CvPointD m_iu_pt[kMaxMarks];   // corrected camera points under the current parameters
    CvPointD m_ip_cpt[kMaxMarks];  // model window points under the current parameters
    int m_nRealCornerCount;        // pairs in use, 0 to 25
    int m_nIteration;
    double m_dblError;
    double m_lambda;               // damping factor
    CalibParams m_tp;
    double m_aadblMatrixA[kCalibParamCount][kCalibParamCount];
    double m_adblMatrixB[kCalibParamCount];
    double m_DX[kCalibParamCount];
    double m_DY[kCalibParamCount];
};

// Writes the lens preset (cx, cy, k1, k2, k3) into params[8..12]; params[0..7] stay. An unknown
// lens gets the undistorted centre (640, 360). Lens 3 picks its row by the firmware number in
// g_val, so GUI thread.
void setPrecalcDistortionParameter(unsigned char lens, double* params);

// Fits n pairs camera[i] -> screen[i] from 6 start variants (bAuto) or 2, keeps the best.
// image is not used; adblProjection (9 doubles) is read only when bAuto, the lens preset of g_val
// likewise. n is clamped to 0..25. Writes the 13 parameters, iteration count and error of the best
// variant; when no variant ends with a finite error, the error is the largest finite double.
// The model lives in m_psCalibWide during the call; the global is null afterwards. GUI thread.
void calcCalibrationParameter(bool bAuto, const cv::Mat* image, const double* adblProjection, int n,
                              const CvPointD* camera, const CvPointD* screen, double* params,
                              int* iterations, double* error);
