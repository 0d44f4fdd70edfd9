/*
 * Finds the border discs by carrying camera blobs into window coordinates and comparing them with
 * where and how large a disc was drawn. calcProjection has to come first, because the searches
 * copy the homography it fits into a ForwardMarkerModel; the centre discs must therefore already
 * be in centres. Each threshold pass sorts its candidates into one list per pattern index, the
 * lists are joined in threshold order, and each border list is averaged into one camera position.
 * Throughout, (0, 0) stands for a disc that was not found.
 */
#include "setup-older/engine/BorderPatterns.h"

#include "T3SetupCtrl/engine/Calibration.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/engine/MarkerRefinement.h"
#include "T3SetupCtrl/engine/OrderedBatches.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "setup-older/engine/DiscCandidates.h"
#include "setup-older/engine/PatternGrid.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <iterator>

namespace older {

namespace {

// A disc goes to the target predicted within this distance on each axis, window pixels.
constexpr double kMatchDistance = 50.0;
// Window-space size of an accepted disc against the drawn one: box 0.95 to 1.15 of the drawn
// diameter, area 0.9 (far corners 0.88: the farthest discs are the least sharp) to 1.1 of its area.
constexpr double kBoxMinimum = 0.95;
constexpr double kBoxMaximum = 1.15;
constexpr double kAreaMinimum = 0.9;
constexpr double kFarCornerAreaMinimum = 0.88;
constexpr double kAreaMaximum = 1.1;
constexpr double kPi = 3.141592653589793;

// The run's camera-to-window map, copied out of the two run objects for the hot loops; bit for
// bit CalibrationWide::CalPositionFisheye followed by Calibration::CalcNewPoint.
ForwardMarkerModel runModel()
{
    const CalibParams& p = m_psCalibWide->m_tp;
    ForwardMarkerModel m{p.cx, p.cy, p.k1, p.k2, p.k3, 0.0, 0.0, {}};
    std::copy(std::begin(m_psCalibration->h), std::end(m_psCalibration->h), m.h);
    return m;
}

// Returns the first eligible target whose open square of 100 by 100 window pixels holds the point,
// or -1. With a target at x = 200, X = 249 matches and X = 250 does not. A coordinate that is not
// a number fails every comparison and gives -1.
int targetIndex(double X, double Y, bool farCornersOnly)
{
    for (int i = 0; i < kPatternCount; ++i) {
        if (isCenterPattern(i) || (farCornersOnly && !isFarCornerPattern(i)))
            continue;
        const CvPointD& w = acWindow[i];
        if (w.x - kMatchDistance < X && X < w.x + kMatchDistance && w.y - kMatchDistance < Y
            && Y < w.y + kMatchDistance)
            return i;
    }
    return -1;
}

using PassLists = std::array<QVector<QPointF>, kPatternCount>;

// Every threshold's candidates into lists, in threshold order.
void searchAllThresholds(const cv::Mat& pattern, bool farCornersOnly, QVector<QPointF>* lists)
{
    runInOrderedBatches<PassLists>(
        kThresholdCount,
        [&](size_t pass, PassLists& found) {
            recogBorderPattern(pattern, thresholdAt(int(pass)), farCornersOnly, found.data());
        },
        [&](size_t, const PassLists& found) {
            for (int i = 0; i < kPatternCount; ++i)
                lists[i] += found[static_cast<size_t>(i)];
            return true;
        });
}

QPointF combined(const QVector<QPointF>& list)
{
    return list.isEmpty() ? QPointF(0.0, 0.0) : calcAverage(list);
}

}  // namespace

void calcProjection(const QPointF* centres)
{
    Calibration& hom = *m_psCalibration;
    int n = 0;
    for (int i = 0; i < kPatternCount; ++i) {
        if (!isCenterPattern(i) || (centres[i].x() == 0.0 && centres[i].y() == 0.0))
            continue;
        double u, v;
        m_psCalibWide->CalPositionFisheye(centres[i].x(), centres[i].y(), &u, &v);
        // Found discs are packed without gaps, so n, not i, indexes the point pairs: with one of
        // the six centre discs missing, n ends at 5.
        hom.cameraPoints[n][0] = static_cast<float>(u);
        hom.cameraPoints[n][1] = static_cast<float>(v);
        hom.screenPoints[n][0] = static_cast<float>(acWindow[i].x);
        hom.screenPoints[n][1] = static_cast<float>(acWindow[i].y);
        ++n;
    }
    hom.n = n;
    hom.CalibrationMain();
}

void transformCoord1(double x, double y, double* X, double* Y)
{
    runModel().map(x, y, X, Y);
}

void recogBorderPattern(const cv::Mat& pattern, int threshold, bool farCornersOnly, QVector<QPointF>* lists)
{
    int large = 0, small = 0;
    T2Utils::getAutoCalPatternSize(g_val.nScreenWidth, g_val.nScreenHeight, &large, &small);
    // large serves as the radius. With large = 40 the diameter is 80 and the area about 5027, so a
    // box side must lie between 76 and 92 and the area between about 4524 and 5529, or from 4423
    // in a far corner.
    const double diameter = 2.0 * large;
    const double area = kPi * large * large;

    const ForwardMarkerModel model = runModel();
    std::vector<cv::Point> windowContour;
    // The image is already 0 outside the valid region: no mask here.
    for (const DiscCandidate& c : findDiscCandidates(pattern, threshold)) {
        double X, Y;
        model.map(c.cx, c.cy, &X, &Y);
        const int i = targetIndex(X, Y, farCornersOnly);
        // Decided on the centroid alone, which spares unmatched blobs the mapping of their whole
        // contour.
        if (i < 0)
            continue;
        mapContourToWindow(model, c.contour, windowContour);
        const cv::Rect box = cv::boundingRect(windowContour);
        const double windowArea = cv::contourArea(windowContour);
        const double areaMinimum = (isFarCornerPattern(i) ? kFarCornerAreaMinimum : kAreaMinimum) * area;
        if (box.width < kBoxMinimum * diameter || box.width > kBoxMaximum * diameter
            || box.height < kBoxMinimum * diameter || box.height > kBoxMaximum * diameter || windowArea < areaMinimum
            || windowArea > kAreaMaximum * area)
            continue;
        // Stored in camera pixels, not as the mapped X and Y. Nothing limits a target to one entry
        // per threshold, so a disc and its hole are both added if both pass the size test.
        lists[i].append(QPointF(c.cx, c.cy));
    }
}

void recogBorderPatternAndCombine(const cv::Mat& pattern, QPointF* centres)
{
    QVector<QPointF> lists[kPatternCount];
    searchAllThresholds(pattern, false, lists);
    for (int i = 0; i < kPatternCount; ++i) {
        if (!isCenterPattern(i))
            centres[i] = combined(lists[i]);
    }
}

void recogFarCornerPatternAndCombine(const cv::Mat& pattern, QPointF* centres)
{
    QVector<QPointF> lists[kPatternCount];
    searchAllThresholds(pattern, true, lists);
    // Only the far corner lists can be filled here; writing back the others would erase border
    // discs found earlier.
    for (int i = 0; i < kPatternCount; ++i) {
        if (isFarCornerPattern(i))
            centres[i] = combined(lists[i]);
    }
}

}  // namespace older
