#pragma once

#include "T3SetupCtrl/engine/MarkerDetector.h"
#include "T3SetupCtrl/engine/SearchBudget.h"

#include <QPointF>
#include <QVector>

#include <opencv2/core/mat.hpp>

#include <vector>

class TaskPool;

// Grid of the auto-calibration pattern: 5 columns, 4 rows, id = row x 5 + column. The id tests are
// pure; any id is accepted (false outside the grid).
bool isValidMarkerID(int id);     // 6, 7, 8, 11, 12, 13, 16, 17, 18
bool isSidePatternID(int id);     // 0, 4, 5, 9, 10, 14, 15, 19
bool isTopSidePatternID(int id);  // 1, 2, 3

// The 6 x 6 cell table (1 dark, 0 light, row by row from the top) of a marker id; null for any
// other id. The tables are constant and live for the process; any thread.
const unsigned char* GetMarkerBitPattern(int id);

// One detection pass under one binarisation (-1: the image itself; 0: Otsu; t: above t). The
// detections replace markers; their outlines lie in the image that was searched (the binarised
// one for t >= 0). A binarisation with nothing above the level, or an empty or non-8-bit image,
// leaves markers as it was. Any thread; nothing shared, so passes may run side by side.
void recogMarker(const cv::Mat& image, int threshold, std::vector<Marker>& markers);
// The whole marker search: fills centres[0 .. MAX_CORNERS_WIDE_AC - 1] (camera pixels, (0, 0) when
// not found; the entries beyond are not written) and appends to the per-id detection lists (25
// entries, empty on entry; only marker ids get entries). Caller owns both arrays. A spent budget
// (5000 ms of threshold passes) is not a failure: the search keeps what it found. The passes run
// side by side on OpenCV's worker threads (MarkerSearch); the detections are those, in the order,
// of one pass after the other. GUI thread (reads MAX_CORNERS_WIDE_AC).
void recogMarkerAndCombine(const cv::Mat& image, QPointF* centres, std::vector<Marker>* perId);

// The marker search in parts, so that a recognition run can share one task pool between it and
// the circle search: addTo() adds the pass on the image itself and one pass per threshold; once
// the pool has run, combine() appends the detections of the passes that the budget takes, in
// pass order, and fills the centres, as recogMarkerAndCombine describes. The image's pixels and
// the search outlive the pool's run.
class MarkerSearch {
public:
    MarkerSearch(const cv::Mat& image, std::vector<int> thresholds);
    void addTo(TaskPool& pool);
    // GUI thread (reads MAX_CORNERS_WIDE_AC).
    void combine(QPointF* centres, std::vector<Marker>* perId) const;

private:
    const cv::Mat m_image;
    const std::vector<int> m_thresholds;
    SearchBudget m_budget;                        // of the threshold passes
    std::vector<Marker> m_grey;                   // the pass on the image itself
    std::vector<std::vector<Marker>> m_detected;  // by threshold pass
};

// Robust mean of repeated detections of one mark: the plain mean when they agree within 0.1 pixel,
// else the mean of those within three deviations; (0, 0) for none. Pure; any thread.
QPointF calcAverage(const QVector<QPointF>& points);
