/*
 * Finds the square markers of the pattern in the normalised capture and gives one centre per mark
 * id. The detector runs once on the image as it is and once per histogram threshold, as tasks of a
 * pool, with each pass writing to its own list. After the pool has run, combine() gathers the
 * detections by id, takes the centroid of each outline and averages these with outliers removed. A
 * centre of (0, 0) stands for a mark without detections. The id tests and the averaging also serve
 * the circle search.
 */
#include "T3SetupCtrl/engine/MarkerRecognition.h"

#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/engine/TaskPool.h"
#include "T3SetupCtrl/engine/t2cvutils.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Wall clock of the threshold passes, ms: what one pass after the other may spend on them.
constexpr qint64 kMarkerSearchBudgetMs = 5000;

// Cell tables of the nine markers, 6 x 6 row by row from the top, 1 = dark cell, 0 = light cell.
// A dark ring around the TAG16h5 code of the marker's number; inside, a light cell is a 1 bit,
// the top-left inner cell the most significant one.
const unsigned char marker_06[36] = {
    1, 1, 1, 1, 1, 1,
    1, 0, 1, 0, 0, 1,
    1, 1, 1, 0, 0, 1,
    1, 1, 0, 1, 0, 1,
    1, 0, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1,
};
const unsigned char marker_07[36] = {
    1, 1, 1, 1, 1, 1,
    1, 0, 0, 0, 1, 1,
    1, 1, 0, 0, 0, 1,
    1, 1, 0, 1, 1, 1,
    1, 1, 0, 1, 0, 1,
    1, 1, 1, 1, 1, 1,
};
const unsigned char marker_08[36] = {
    1, 1, 1, 1, 1, 1,
    1, 0, 0, 0, 0, 1,
    1, 0, 0, 0, 1, 1,
    1, 1, 0, 1, 0, 1,
    1, 0, 1, 1, 0, 1,
    1, 1, 1, 1, 1, 1,
};
const unsigned char marker_11[36] = {
    1, 1, 1, 1, 1, 1,
    1, 0, 0, 0, 0, 1,
    1, 1, 1, 1, 1, 1,
    1, 0, 1, 0, 1, 1,
    1, 0, 1, 0, 0, 1,
    1, 1, 1, 1, 1, 1,
};
const unsigned char marker_12[36] = {
    1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1,
    1, 0, 0, 1, 0, 1,
    1, 0, 1, 1, 1, 1,
    1, 1, 0, 1, 1, 1,
    1, 1, 1, 1, 1, 1,
};
const unsigned char marker_13[36] = {
    1, 1, 1, 1, 1, 1,
    1, 1, 0, 1, 1, 1,
    1, 1, 0, 0, 0, 1,
    1, 1, 1, 0, 0, 1,
    1, 1, 0, 0, 1, 1,
    1, 1, 1, 1, 1, 1,
};
const unsigned char marker_16[36] = {
    1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1,
    1, 0, 1, 1, 0, 1,
    1, 1, 1, 0, 0, 1,
    1, 0, 0, 1, 1, 1,
    1, 1, 1, 1, 1, 1,
};
const unsigned char marker_17[36] = {
    1, 1, 1, 1, 1, 1,
    1, 0, 1, 1, 0, 1,
    1, 1, 1, 0, 0, 1,
    1, 0, 1, 0, 0, 1,
    1, 1, 0, 1, 1, 1,
    1, 1, 1, 1, 1, 1,
};
const unsigned char marker_18[36] = {
    1, 1, 1, 1, 1, 1,
    1, 0, 1, 0, 1, 1,
    1, 1, 0, 1, 0, 1,
    1, 1, 1, 1, 1, 1,
    1, 1, 1, 0, 0, 1,
    1, 1, 1, 1, 1, 1,
};

// Indexed by id - 6; ids 9, 10, 14 and 15 are discs.
const unsigned char* const kMarkerPatterns[13] = {
    marker_06, marker_07, marker_08, nullptr, nullptr, marker_11, marker_12,
    marker_13, nullptr,   nullptr,   marker_16, marker_17, marker_18,
};

// The id test comes before the indexing: the detector can report family ids that are no mark of
// the pattern. perId needs entries up to index 18.
void appendValid(const std::vector<Marker>& found, std::vector<Marker>* perId)
{
    for (const Marker& m : found) {
        if (isValidMarkerID(m.id))
            perId[m.id].push_back(m);
    }
}

} // namespace

// Bit k of the mask stands for id k + 6: 0x1CE7 has bits 0 to 2, 5 to 7 and 10 to 12 set, which
// gives ids 6 to 8, 11 to 13 and 16 to 18. The range check runs first and keeps the shift count
// within 0 to 12.
bool isValidMarkerID(int id)
{
    return id >= 6 && id <= 18 && ((0x1CE7 >> (id - 6)) & 1) != 0;
}

// The mask is indexed by the id itself: bits 0, 4, 5, 9, 10, 14, 15 and 19 are set, the first and
// last id of each group of five.
bool isSidePatternID(int id)
{
    return id >= 0 && id <= 19 && ((0x8C631 >> id) & 1) != 0;
}

bool isTopSidePatternID(int id)
{
    return id >= 1 && id <= 3;
}

// Null for an id out of range and also for the disc ids inside it, so callers test the result
// before reading the 36 cells.
const unsigned char* GetMarkerBitPattern(int id)
{
    if (id < 6 || id > 18)
        return nullptr;
    return kMarkerPatterns[id - 6];
}

// A threshold of -1 searches the grey image, 0 lets Otsu's method choose the level, and any other
// value is the level itself: at 100, a pixel of 100 turns 0 and one of 101 turns 255. The early
// returns leave markers as it was; otherwise the detections replace its contents.
void recogMarker(const cv::Mat& image, int threshold, std::vector<Marker>& markers)
{
    if (image.empty() || image.type() != CV_8UC1)
        return;
    cv::Mat input;
    if (threshold == -1) {
        input = image.clone();
    } else {
        if (threshold == 0)
            cv::threshold(image, input, 0.0, 255.0, cv::THRESH_BINARY | cv::THRESH_OTSU);
        else
            cv::threshold(image, input, threshold, 255.0, cv::THRESH_BINARY);
        if (cv::countNonZero(input) == 0)
            return;
    }
    const MarkerDetector detector;
    markers = detector.detect(input, threshold == -1 ? MarkerImage::Grey : MarkerImage::TwoLevel);
}

void recogMarkerAndCombine(const cv::Mat& image, QPointF* centres, std::vector<Marker>* perId)
{
    std::vector<int> thresholds;
    selectThresholdUsingHistogram(image, thresholds, true);
    MarkerSearch search(image, std::move(thresholds));
    TaskPool pool;
    search.addTo(pool);
    pool.run();
    search.combine(centres, perId);
}

// The counts are read from m_thresholds because the parameter has been moved from, so that member
// must be initialised before the budget and the result lists.
MarkerSearch::MarkerSearch(const cv::Mat& image, std::vector<int> thresholds)
    : m_image(image)
    , m_thresholds(std::move(thresholds))
    , m_budget(m_thresholds.size(), kMarkerSearchBudgetMs)
    , m_detected(m_thresholds.size())
{
}

void MarkerSearch::addTo(TaskPool& pool)
{
    // The pass on the image itself is the longest (three thresholding windows); it goes first and
    // is outside the budget, like the histogram.
    pool.add([this] { recogMarker(m_image, -1, m_grey); });
    // Each task writes only its own element of m_detected, so the passes need no lock; the vector
    // must keep its size until the pool has run.
    for (size_t i = 0; i < m_thresholds.size(); ++i)
        pool.addPass(m_budget, i, [this, i] { recogMarker(m_image, m_thresholds[i], m_detected[i]); });
}

void MarkerSearch::combine(QPointF* centres, std::vector<Marker>* perId) const
{
    // Grey detections first, then the passes in threshold order, so the lists don't depend on
    // which task ended first. Detections already in perId stay and count in the average.
    appendValid(m_grey, perId);
    const size_t taken = m_budget.passesTaken();
    for (size_t i = 0; i < taken; ++i)
        appendValid(m_detected[i], perId);

    const int marks = std::min(MAX_CORNERS_WIDE_AC, kMaxMarks);
    for (int id = 0; id < marks; ++id) {
        centres[id] = QPointF(0.0, 0.0);
        if (perId[id].empty())
            continue;
        QVector<QPointF> found;
        found.reserve(static_cast<int>(perId[id].size()));
        for (const Marker& m : perId[id]) {
            double cx = 0.0;
            double cy = 0.0;
            t2cvutils::FindCenterOfContour(m.contour, &cx, &cy);
            found.append(QPointF(cx, cy));
        }
        centres[id] = calcAverage(found);
    }
}

// Mean of the points within three standard deviations of the plain mean on both axes. Sixteen
// points at x = 100 and one at 117 have mean 101 and deviation 4; the window 89 to 113 drops the
// 117 and the result is 100.
QPointF calcAverage(const QVector<QPointF>& points)
{
    if (points.isEmpty())
        return QPointF(0.0, 0.0);
    const double n = static_cast<double>(points.size());
    double sumX = 0.0;
    double sumY = 0.0;
    for (const QPointF& p : points) {
        sumX += p.x();
        sumY += p.y();
    }
    const double mx = sumX / n;
    const double my = sumY / n;
    double varX = 0.0;
    double varY = 0.0;
    for (const QPointF& p : points) {
        varX += (p.x() - mx) * (p.x() - mx);
        varY += (p.y() - my) * (p.y() - my);
    }
    const double sx = std::sqrt(varX / n);
    const double sy = std::sqrt(varY / n);
    // Detections that agree to a tenth of a pixel need no outlier test.
    if (sx < 0.1 && sy < 0.1)
        return QPointF(mx, my);

    // A floor on the deviation keeps a window open along an axis where all points agree.
    const double wx = 3.0 * std::max(sx, 0.01);
    // With equal y values the deviation is 0, and without the floor the strict comparisons below
    // would reject every point.
    const double wy = 3.0 * std::max(sy, 0.01);
    double keptX = 0.0;
    double keptY = 0.0;
    int kept = 0;
    for (const QPointF& p : points) {
        if (p.x() > mx - wx && p.x() < mx + wx && p.y() > my - wy && p.y() < my + wy) {
            keptX += p.x();
            keptY += p.y();
            ++kept;
        }
    }
    // A NaN coordinate makes every comparison false, so nothing is kept and the division would be
    // 0 / 0.
    if (kept == 0)
        return QPointF(0.0, 0.0);
    return QPointF(keptX / kept, keptY / kept);
}
