#include "T3SetupCtrl/engine/CircleRecognition.h"

#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/engine/MarkerRefinement.h"
#include "T3SetupCtrl/engine/NoiseSpecks.h"
#include "T3SetupCtrl/engine/OrderedBatches.h"
#include "T3SetupCtrl/engine/t2cvutils.h"
#include "T3SetupCtrl/link/T2Utils.h"

#include <QElapsedTimer>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace {

// Camera-space size of a circle blob, camera pixels: discs of every window size and lens land
// between these in the 1280 x 720 capture.
constexpr int kCameraBoxMinimum = 24;
constexpr int kCameraBoxMaximum = 160;
constexpr double kCameraAreaMinimum = 200.0;
constexpr double kCameraAreaMaximum = 20000.0;
// The wide lens (3) shrinks the top discs: blobs from 20 px high are examined once it was used.
constexpr int kLens3HeightMinimum = 20;
// A blob goes to a circle id predicted within this distance on each axis, window pixels.
constexpr double kMatchDistance = 50.0;
// Budget of the threshold loop, milliseconds, tested after each threshold.
constexpr qint64 kSearchBudgetMs = 5000;
constexpr double kPi = 3.141592653589793;

// Process-wide: once a lens-3 run has examined a contour, every later run examines 20 px blobs.
// Atomic because the passes of one search run side by side.
std::atomic<int> VALID_CIRCLE_HEIGHT_MINIMUM{24};

int activeMarkCount() { return std::clamp(MAX_CORNERS_WIDE_AC, 0, kMaxMarks); }

} // namespace

CircleWindowBounds CircleWindowBounds::forWindow(int width, int height)
{
    int large = 0;
    int small = 0;
    T2Utils::getAutoCalPatternSize(width, height, &large, &small);
    CircleWindowBounds b{};
    b.radius = (2.0 * large + 1.0) / 2.0;
    b.boxMinimum = 0.95 * (2.0 * b.radius);
    b.boxMaximum = 1.15 * (2.0 * b.radius);
    b.areaMinimum = 0.9 * kPi * b.radius * b.radius;
    b.areaMaximum = 1.1 * kPi * b.radius * b.radius;
    return b;
}

bool CircleWindowBounds::accepts(double boxWidth, double boxHeight, double area) const
{
    return boxWidth >= boxMinimum && boxWidth <= boxMaximum && boxHeight >= boxMinimum &&
           boxHeight <= boxMaximum && area >= areaMinimum && area <= areaMaximum;
}

int circleHeightMinimum() { return VALID_CIRCLE_HEIGHT_MINIMUM; }

bool passesCircleCameraTest(const cv::Rect& box, double area)
{
    return box.width >= kCameraBoxMinimum && box.width <= kCameraBoxMaximum &&
           box.height >= VALID_CIRCLE_HEIGHT_MINIMUM && box.height <= kCameraBoxMaximum &&
           area >= kCameraAreaMinimum && area <= kCameraAreaMaximum;
}

int matchCircleId(double sx, double sy, int cameraHeight, int lens)
{
    for (int id = 0; id < activeMarkCount(); ++id) {
        if (isValidMarkerID(id))
            continue;
        // Small blobs of the wide lens are only trusted along the top row.
        if (lens == LENS_3 && cameraHeight < kCameraBoxMinimum && !isTopSidePatternID(id))
            continue;
        const CvPointD& w = WindowPoint[id];
        if (w.x - kMatchDistance < sx && sx < w.x + kMatchDistance && w.y - kMatchDistance < sy &&
            sy < w.y + kMatchDistance)
            return id;
    }
    return -1;
}

void recogCircularPattern(const cv::Mat& image, int threshold, const QRect& rect, QVector<QPointF>* lists)
{
    // Taken from this run's window, so that a change of screen size between two calibrations
    // gives the new size of the drawn circles.
    const CircleWindowBounds bounds =
        CircleWindowBounds::forWindow(szScreenResolution.width, szScreenResolution.height);
    const int lens = g_val.eLensType;

    cv::Mat binary;
    cv::threshold(image, binary, threshold, 255.0, cv::THRESH_BINARY);
    // Examining any contour in a lens-3 run lowers the minimum, also a speck's dropped below; an
    // image with a bright pixel has at least one contour.
    if (lens == LENS_3 && cv::countNonZero(binary) > 0)
        VALID_CIRCLE_HEIGHT_MINIMUM = kLens3HeightMinimum;
    dropNoiseSpecks(binary);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(binary, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));

    const ForwardMarkerModel model = ForwardMarkerModel::fromRunObjects(rect);
    std::vector<cv::Point> windowContour;
    for (const std::vector<cv::Point>& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        if (!passesCircleCameraTest(box, cv::contourArea(contour)))
            continue;

        double cx, cy;
        t2cvutils::FindCenterOfContour(contour, &cx, &cy);
        double sx, sy;
        model.map(cx, cy, &sx, &sy);

        mapContourToWindow(model, contour, windowContour);
        const cv::Rect windowBox = cv::boundingRect(windowContour);
        if (!bounds.accepts(windowBox.width, windowBox.height, cv::contourArea(windowContour)))
            continue;

        const int id = matchCircleId(sx, sy, box.height, lens);
        if (id < 0)
            continue;

        double wx, wy;
        t2cvutils::FindCenterOfContour(windowContour, &wx, &wy);
        double rx, ry, err;
        approxInverseTransform(wx, wy, 0.0, 0.0, cx, cy, rect, &rx, &ry, &err);
        lists[id].append(QPointF(rx, ry));
    }
}

void recogCircularPatternAndCombine(const cv::Mat& image, QPointF* centres)
{
    std::vector<int> thresholds;
    selectThresholdUsingHistogram(image, thresholds, true);

    // The passes are independent: a batch of them runs at once, each into its own lists; the lists
    // are appended in threshold order and the budget is tested after each, so the candidates and
    // their order are those of one pass after the other.
    using PassLists = std::array<QVector<QPointF>, kMaxMarks>;
    QVector<QPointF> lists[kMaxMarks];
    QElapsedTimer timer;
    timer.start();
    runInOrderedBatches<PassLists>(
        thresholds.size(),
        [&](size_t i, PassLists& found) { recogCircularPattern(image, thresholds[i], QRect(), found.data()); },
        [&](size_t, const PassLists& found) {
            for (int id = 0; id < kMaxMarks; ++id)
                lists[id] += found[id];
            return timer.elapsed() <= kSearchBudgetMs;
        });

    for (int id = 0; id < activeMarkCount(); ++id)
        centres[id] = lists[id].isEmpty() ? QPointF(0.0, 0.0) : calcAverage(lists[id]);
}
