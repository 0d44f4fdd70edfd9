#pragma once

#include "T3SetupCtrl/engine/MarkerDetector.h"

#include <QPointF>
#include <QRect>

#include <opencv2/core/mat.hpp>

#include <cmath>
#include <cstddef>
#include <vector>

class TaskPool;

// The marker homography and the refinement of mark centres through the run's model: the radial
// part of m_psCalibWide (lens preset) followed by the homography of m_psCalibration.
// GUI thread only; every function here reads the two run objects, which the recognition run
// (AC_CallFindPatternCenter) creates and deletes around them.

// The forward marker model of one run, copied out of the two run objects so that the hot loops
// evaluate it in place: camera point -> radial correction -> minus the rect's top-left ->
// homography. Bit for bit the same values as CalibrationWide::CalPositionFisheye followed by
// Calibration::CalcNewPoint.
struct ForwardMarkerModel {
    double cx, cy, k1, k2, k3;  // radial part, camera pixels
    double left, top;           // subtracted after the radial part
    double h[9];                // homography, row order

    // Reads m_psCalibWide and m_psCalibration; both must be set.
    static ForwardMarkerModel fromRunObjects(const QRect& rect);

    void map(double x, double y, double* X, double* Y) const
    {
        const double dx = x - cx;
        const double dy = y - cy;
        const double r2 = dx * dx + dy * dy;
        const double f = 1.0 + k1 * r2 + k2 * r2 * r2 + k3 * std::pow(r2, 3.0);
        const double u = cx + dx * f - left;
        const double v = cy + dy * f - top;
        const double d = h[6] * u + h[7] * v + h[8];
        *X = (h[0] * u + h[1] * v + h[2]) / d;
        *Y = (h[3] * u + h[4] * v + h[5]) / d;
    }
};

// Halves go up, also for negative values (Qt 6's qRound takes negative halves away from zero).
inline int roundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Maps every point of a camera contour through the forward model into window pixels, each
// coordinate rounded halves up; out is overwritten, in contour order.
void mapContourToWindow(const ForwardMarkerModel& model, const std::vector<cv::Point>& contour,
                        std::vector<cv::Point>& out);

// The forward marker model of one camera point under the run objects (rect's top-left subtracted
// after the radial part).
void transformCoord1(double x, double y, const QRect& rect, double* X, double* Y);

// Fits the marker homography into m_psCalibration from the radially corrected centres of the
// marker ids below MAX_CORNERS_WIDE_AC whose centre is not (0, 0), paired with WindowPoint.
// Returns false with projection untouched when fewer than 4 pairs exist; else writes the
// homography normalised so that projection[8] == 1. The two images play no part.
bool calcProjection(const cv::Mat& image, const QPointF* centres, double* projection, const cv::Mat& image2);

// Refined marker centres (camera pixels) from the per-id detection lists of the marker search:
// each detection's outline is carried into the window, and the camera point that maps onto its
// window centroid is searched near the camera centroid (the camera centroid when the search gives
// a negative coordinate). tweaked[id] = calcAverage of the refined points; (0, 0) for ids without
// detections. Needs a successful calcProjection. The detections are refined side by side on
// OpenCV's worker threads (MarkerCentreRefinement); the result is bit for bit that of one
// detection after the other.
void tweakMarkerCenter(const std::vector<Marker>* perId, QPointF* tweaked);

// tweakMarkerCenter in parts, so that a recognition run can refine the markers in the same task
// pool as the circle passes: addTo() adds one task per detection; once the pool has run,
// average() gives the centres. The lists (25, by id) and the refinement outlive the run; the run
// objects stay as they are while it runs.
class MarkerCentreRefinement {
public:
    // GUI thread: reads MAX_CORNERS_WIDE_AC.
    explicit MarkerCentreRefinement(const std::vector<Marker>* perId);
    // Takes the model from the run objects as they are now.
    void addTo(TaskPool& pool);
    void average(QPointF* tweaked) const;

private:
    // Every detection of every id has its own result slot: ids ascending, each id's detections in
    // list order, so that the averages see the lists exactly as a sequential pass would.
    std::vector<const Marker*> m_detections;
    std::vector<size_t> m_firstSlot;  // detections of id k: [m_firstSlot[k], m_firstSlot[k + 1])
    std::vector<QPointF> m_refined;
};

// Grid search, 0.2 px steps over +-10 px around (x0, y0), for the camera point whose forward image
// lies nearest (X, Y). Rows (y) outer, columns (x) inner; the first strict minimum wins (found
// without evaluating the samples that provably lie further, nearestSample). Writes
// the point and the squared window distance, or -1, -1 and the largest double when the bounds
// admit no sample. The third and fourth values play no part.
void approxInverseTransform(double X, double Y, double, double, double x0, double y0, const QRect& rect,
                            double* x, double* y, double* err);
