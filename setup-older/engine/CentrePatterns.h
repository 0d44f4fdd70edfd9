#pragma once

#include "setup-older/engine/ACResultBlock.h"

#include <QPointF>
#include <QVector>

#include <opencv2/core/mat.hpp>

// First stage of the recognition: the six centre discs in image 1 inside the screen area, over
// 30 thresholds, checked against their standard relative positions under four aspect modes;
// then the valid region derived from them. GUI thread: reads the run's reference data
// (g_ptStdCenterPattern, g_vStdValidRegion) and g_diffRatio; the threshold passes run side by
// side on OpenCV's worker threads and are combined in threshold order.
namespace older {

// The outcome of one threshold: the centre discs found (only centre indices set, (0, 0)
// elsewhere) and the aspect mode 1 to 4 under which they passed.
struct tCenterPattern {
    QPointF ptPattern[kPatternCount];
    int nAspectMode = 0;
};

// One threshold: true when at least five centre indices hold exactly one candidate, none holds
// more, and their positions pass one aspect mode. out is reset first. pattern and screenMask are
// 1280 x 720 8-bit; rect is the screen rectangle. Any thread.
bool recogCenterPattern(const cv::Mat& pattern, const cv::Mat& screenMask, const cv::Rect& rect, int threshold,
                        tCenterPattern& out);
// Whether the first candidate of every centre index that has one lies within 20 camera pixels,
// on each axis, of where its neighbours' standard offsets put it, the standard offsets scaled by
// the mode: 1 (1, 1), 2 (1, 1/r), 3 (r, 1), 4 (r, 1/r) with r = g_diffRatio. candidates[16].
bool checkCenterPatternRelativePostion(const QVector<QPointF>* candidates, int mode);
// The whole search: centres[16] gets the robust mean of every centre index under the aspect mode
// that passed most often (other indices (0, 0)); true when five or six were found. false with
// centres untouched when no threshold passed.
bool recogCenterPatternAndCombine(const cv::Mat& pattern, const cv::Mat& screenMask, const cv::Rect& rect,
                                  QPointF* centres);
// Fills the standard outline, moved by how far the found centre discs lie from their standard
// positions (mean of rounded positions, whole pixels), with 255 into validMask (1280 x 720, zero
// on entry), and moves the run model's lens centre by the same amount. Needs five found centres;
// with fewer nothing is drawn or moved.
void generateValidRegion(const QPointF* centres, cv::Mat& validMask);

}  // namespace older
