#pragma once

#include "setup-older/engine/ACResultBlock.h"

#include <QPointF>
#include <QVector>

#include <opencv2/core/mat.hpp>

// Second stage of the recognition: a homography from the centre discs predicts where each other
// disc lies in the window; the ten border discs are searched over 30 thresholds and accepted only
// when their outline, carried into the window, has the size of a drawn disc. GUI thread, inside
// one recognition run: everything here reads the run objects (m_psCalibWide, m_psCalibration),
// acWindow and the window size of g_val; the threshold passes run side by side on OpenCV's
// worker threads and are combined in threshold order.
namespace older {

// Fits the run's homography from the radially corrected found centre discs of centres[16] to
// their window positions.
void calcProjection(const QPointF* centres);
// Camera pixel to window pixel through the run's model: radial correction, then the homography.
void transformCoord1(double x, double y, double* X, double* Y);
// One threshold: appends the camera centre of every accepted disc to lists[index] (16 lists).
// With farCornersOnly only indices 0 and 3 are targets.
void recogBorderPattern(const cv::Mat& pattern, int threshold, bool farCornersOnly, QVector<QPointF>* lists);
// Every threshold, then each border index of centres[16] becomes the robust mean of what was
// accepted for it, or (0, 0); centre indices stay.
void recogBorderPatternAndCombine(const cv::Mat& pattern, QPointF* centres);
// The same for the two far corners only: indices 0 and 3 are replaced, also by (0, 0).
void recogFarCornerPatternAndCombine(const cv::Mat& pattern, QPointF* centres);

}  // namespace older
