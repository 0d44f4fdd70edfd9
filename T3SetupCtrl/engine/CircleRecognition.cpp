#include "T3SetupCtrl/engine/CircleRecognition.h"

#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/engine/MarkerRefinement.h"
#include "T3SetupCtrl/engine/NoiseSpecks.h"
#include "T3SetupCtrl/engine/TaskPool.h"
#include "T3SetupCtrl/engine/t2cvutils.h"
#include "T3SetupCtrl/link/T2Utils.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>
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
// Wall clock of the threshold passes, ms: what one pass after the other may spend on them.
constexpr qint64 kSearchBudgetMs = 5000;
constexpr double kPi = 3.141592653589793;

// Process-wide: once a lens-3 run has examined a contour, every later run examines 20 px blobs.
// Atomic because the passes of one search read it side by side; written on the GUI thread.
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
    return passesCircleCameraTest(box, area, VALID_CIRCLE_HEIGHT_MINIMUM);
}

bool passesCircleCameraTest(const cv::Rect& box, double area, int heightMinimum)
{
    return box.width >= kCameraBoxMinimum && box.width <= kCameraBoxMaximum && box.height >= heightMinimum
           && box.height <= kCameraBoxMaximum && area >= kCameraAreaMinimum && area <= kCameraAreaMaximum;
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

namespace {

// The image half of one pass: the contours of the image binarised at t, without its noise specks,
// that pass the camera test, in the contour finder's order. Returns whether the pass lowers the
// height minimum: a lens-3 pass whose binarisation has a contour, which it then already tests
// with the lowered minimum. Any thread.
bool findCircleBlobs(const cv::Mat& image, int threshold, int lens, std::vector<CircleSearch::Blob>& blobs)
{
    cv::Mat binary;
    cv::threshold(image, binary, threshold, 255.0, cv::THRESH_BINARY);
    // Examining any contour in a lens-3 run lowers the minimum, also a speck's dropped below; an
    // image with a bright pixel has at least one contour.
    const bool lowers = lens == LENS_3 && cv::countNonZero(binary) > 0;
    const int heightMinimum = lowers ? kLens3HeightMinimum : VALID_CIRCLE_HEIGHT_MINIMUM.load();
    dropNoiseSpecks(binary);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(binary, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
    for (std::vector<cv::Point>& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        if (passesCircleCameraTest(box, cv::contourArea(contour), heightMinimum))
            blobs.push_back(CircleSearch::Blob{std::move(contour), box});
    }
    return lowers;
}

// The model half of one pass: carries each blob into the window, tests it there and appends the
// refined centre to the list of its circle id. Reads WindowPoint and MAX_CORNERS_WIDE_AC; any
// thread while nothing writes them.
void recogCircleBlobs(const std::vector<CircleSearch::Blob>& blobs, const ForwardMarkerModel& model,
                      const CircleWindowBounds& bounds, int lens, const QRect& rect, QVector<QPointF>* lists)
{
    std::vector<cv::Point> windowContour;
    for (const CircleSearch::Blob& blob : blobs) {
        double cx, cy;
        t2cvutils::FindCenterOfContour(blob.contour, &cx, &cy);
        double sx, sy;
        model.map(cx, cy, &sx, &sy);

        mapContourToWindow(model, blob.contour, windowContour);
        const cv::Rect windowBox = cv::boundingRect(windowContour);
        if (!bounds.accepts(windowBox.width, windowBox.height, cv::contourArea(windowContour)))
            continue;

        const int id = matchCircleId(sx, sy, blob.box.height, lens);
        if (id < 0)
            continue;

        double wx, wy;
        t2cvutils::FindCenterOfContour(windowContour, &wx, &wy);
        double rx, ry, err;
        approxInverseTransform(wx, wy, 0.0, 0.0, cx, cy, rect, &rx, &ry, &err);
        lists[id].append(QPointF(rx, ry));
    }
}

// Taken from this run's window, so that a change of screen size between two calibrations gives
// the new size of the drawn circles.
CircleWindowBounds runBounds()
{
    return CircleWindowBounds::forWindow(szScreenResolution.width, szScreenResolution.height);
}

}  // namespace

void recogCircularPattern(const cv::Mat& image, int threshold, const QRect& rect, QVector<QPointF>* lists)
{
    const int lens = g_val.eLensType;
    std::vector<CircleSearch::Blob> blobs;
    if (findCircleBlobs(image, threshold, lens, blobs))
        VALID_CIRCLE_HEIGHT_MINIMUM = kLens3HeightMinimum;
    recogCircleBlobs(blobs, ForwardMarkerModel::fromRunObjects(rect), runBounds(), lens, rect, lists);
}

void recogCircularPatternAndCombine(const cv::Mat& image, QPointF* centres)
{
    std::vector<int> thresholds;
    selectThresholdUsingHistogram(image, thresholds, true);
    CircleSearch search(image, std::move(thresholds));
    TaskPool pool;
    search.addImageWorkTo(pool);
    pool.run();
    search.addModelWorkTo(pool);
    pool.run();
    search.combine(centres);
}

CircleSearch::CircleSearch(const cv::Mat& image, std::vector<int> thresholds)
    : m_image(image)
    , m_thresholds(std::move(thresholds))
    , m_lens(g_val.eLensType)
    , m_budget(m_thresholds.size(), kSearchBudgetMs)
    , m_passes(m_thresholds.size())
{
}

void CircleSearch::addImageWorkTo(TaskPool& pool)
{
    for (size_t i = 0; i < m_passes.size(); ++i) {
        pool.addPass(m_budget, i, [this, i] {
            Pass& pass = m_passes[i];
            pass.lowersHeightMinimum = findCircleBlobs(m_image, m_thresholds[i], m_lens, pass.blobs);
        });
    }
}

void CircleSearch::addModelWorkTo(TaskPool& pool)
{
    // The circle search passes an empty rectangle: nothing is subtracted after the radial part.
    const QRect rect;
    const ForwardMarkerModel model = ForwardMarkerModel::fromRunObjects(rect);
    const CircleWindowBounds bounds = runBounds();
    for (size_t i = 0; i < m_passes.size(); ++i) {
        pool.addPass(m_budget, i, [this, i, model, bounds, rect] {
            Pass& pass = m_passes[i];
            recogCircleBlobs(pass.blobs, model, bounds, m_lens, rect, pass.found.data());
        });
    }
}

void CircleSearch::combine(QPointF* centres) const
{
    QVector<QPointF> lists[kMaxMarks];
    const size_t taken = m_budget.passesTaken();
    for (size_t i = 0; i < taken; ++i) {
        const Pass& pass = m_passes[i];
        if (pass.lowersHeightMinimum)
            VALID_CIRCLE_HEIGHT_MINIMUM = kLens3HeightMinimum;
        for (int id = 0; id < kMaxMarks; ++id)
            lists[id] += pass.found[id];
    }
    for (int id = 0; id < activeMarkCount(); ++id)
        centres[id] = lists[id].isEmpty() ? QPointF(0.0, 0.0) : calcAverage(lists[id]);
}
