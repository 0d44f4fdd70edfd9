#include "T3SetupCtrl/engine/MarkerRefinement.h"

#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/Calibration.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/engine/NearestSample.h"
#include "T3SetupCtrl/engine/TaskPool.h"
#include "T3SetupCtrl/engine/t2cvutils.h"

#include <QVector>

#include <algorithm>
#include <cfloat>
#include <cstddef>

namespace {

// Half width of the inverse search window and its step, camera pixels.
constexpr double kSearchHalfWidth = 10.0;
constexpr double kSearchStep = 0.2;
// Sample positions per axis: 100 or 101 by the rounding of the running sum. The cap only ends
// the walk for starts so large that adding the step no longer moves the sum.
constexpr int kMaxSamplesPerAxis = 128;

int activeMarkCount() { return std::clamp(MAX_CORNERS_WIDE_AC, 0, kMaxMarks); }

} // namespace

ForwardMarkerModel ForwardMarkerModel::fromRunObjects(const QRect& rect)
{
    const CalibParams& p = m_psCalibWide->m_tp;
    ForwardMarkerModel m{};
    m.cx = p.cx;
    m.cy = p.cy;
    m.k1 = p.k1;
    m.k2 = p.k2;
    m.k3 = p.k3;
    m.left = rect.left();
    m.top = rect.top();
    std::copy(std::begin(m_psCalibration->h), std::end(m_psCalibration->h), m.h);
    return m;
}

void mapContourToWindow(const ForwardMarkerModel& model, const std::vector<cv::Point>& contour,
                        std::vector<cv::Point>& out)
{
    out.resize(contour.size());
    for (size_t i = 0; i < contour.size(); ++i) {
        double X, Y;
        model.map(contour[i].x, contour[i].y, &X, &Y);
        out[i] = cv::Point(roundHalfUp(X), roundHalfUp(Y));
    }
}

void transformCoord1(double x, double y, const QRect& rect, double* X, double* Y)
{
    ForwardMarkerModel::fromRunObjects(rect).map(x, y, X, Y);
}

bool calcProjection(const cv::Mat& /*image*/, const QPointF* centres, double* projection, const cv::Mat& /*image2*/)
{
    Calibration& hom = *m_psCalibration;
    int n = 0;
    for (int id = 0; id < activeMarkCount() && n < Calibration::kMaxPairs; ++id) {
        if (!isValidMarkerID(id))
            continue;
        // Only an exact (0, 0) means "not found" here; (0, 5) is a centre.
        if (centres[id].x() == 0.0 && centres[id].y() == 0.0)
            continue;
        double u, v;
        m_psCalibWide->CalPositionFisheye(centres[id].x(), centres[id].y(), &u, &v);
        hom.cameraPoints[n][0] = static_cast<float>(u);
        hom.cameraPoints[n][1] = static_cast<float>(v);
        hom.screenPoints[n][0] = static_cast<float>(WindowPoint[id].x);
        hom.screenPoints[n][1] = static_cast<float>(WindowPoint[id].y);
        ++n;
    }
    if (n < 4)
        return false;
    hom.n = n;
    hom.CalibrationMain();
    hom.getParameters(projection);
    const double scale = projection[8];
    for (int i = 0; i < 9; ++i)
        projection[i] /= scale;
    return true;
}

void approxInverseTransform(double X, double Y, double, double, double x0, double y0, const QRect& rect,
                            double* x, double* y, double* err)
{
    const ForwardMarkerModel model = ForwardMarkerModel::fromRunObjects(rect);

    // The samples of each axis are a running sum: 100 or 101 of them by its rounding.
    const auto axis = [](double centre, double* samples) {
        int n = 0;
        for (double s = -kSearchHalfWidth + centre; s < centre + kSearchHalfWidth && n < kMaxSamplesPerAxis;
             s += kSearchStep)
            samples[n++] = s;
        return n;
    };
    double xs[kMaxSamplesPerAxis];
    double ys[kMaxSamplesPerAxis];
    const int nx = axis(x0, xs);
    const int ny = axis(y0, ys);
    const NearestSample nearest = nearestSample(model, X, Y, xs, nx, ys, ny);
    *x = nearest.found ? xs[nearest.column] : -1.0;
    *y = nearest.found ? ys[nearest.row] : -1.0;
    *err = nearest.found ? nearest.distance : DBL_MAX;
}

namespace {

// Steps 1-5 of the refinement for one detection: the camera point whose forward image is the
// window centroid of the detection's mapped outline, or the outline's camera centroid when that
// point has a negative coordinate. windowContour is scratch space, reused between detections.
QPointF refineDetection(const ForwardMarkerModel& model, const Marker& marker, std::vector<cv::Point>& windowContour)
{
    double cx, cy;
    t2cvutils::FindCenterOfContour(marker.contour, &cx, &cy);
    mapContourToWindow(model, marker.contour, windowContour);
    double sx, sy;
    t2cvutils::FindCenterOfContour(windowContour, &sx, &sy);
    double rx, ry, err;
    approxInverseTransform(sx, sy, 0.0, 0.0, cx, cy, QRect(), &rx, &ry, &err);
    // A best point beyond the image's left or top edge is no refinement.
    if (rx < 0.0 || ry < 0.0)
        return QPointF(cx, cy);
    return QPointF(rx, ry);
}

} // namespace

void tweakMarkerCenter(const std::vector<Marker>* perId, QPointF* tweaked)
{
    MarkerCentreRefinement refinement(perId);
    TaskPool pool;
    refinement.addTo(pool);
    pool.run();
    refinement.average(tweaked);
}

MarkerCentreRefinement::MarkerCentreRefinement(const std::vector<Marker>* perId)
{
    const int marks = activeMarkCount();
    m_firstSlot.assign(static_cast<size_t>(marks) + 1, 0);
    for (int id = 0; id < marks; ++id) {
        for (const Marker& marker : perId[id])
            m_detections.push_back(&marker);
        m_firstSlot[id + 1] = m_detections.size();
    }
    m_refined.resize(m_detections.size());
}

void MarkerCentreRefinement::addTo(TaskPool& pool)
{
    // The searches only read the model, copied now from the run objects.
    const ForwardMarkerModel model = ForwardMarkerModel::fromRunObjects(QRect());
    for (size_t i = 0; i < m_detections.size(); ++i) {
        pool.add([this, i, model] {
            thread_local std::vector<cv::Point> windowContour;
            m_refined[i] = refineDetection(model, *m_detections[i], windowContour);
        });
    }
}

void MarkerCentreRefinement::average(QPointF* tweaked) const
{
    for (size_t id = 0; id + 1 < m_firstSlot.size(); ++id) {
        tweaked[id] = QPointF(0.0, 0.0);
        if (m_firstSlot[id] == m_firstSlot[id + 1])
            continue;
        const QVector<QPointF> list(m_refined.begin() + static_cast<std::ptrdiff_t>(m_firstSlot[id]),
                                    m_refined.begin() + static_cast<std::ptrdiff_t>(m_firstSlot[id + 1]));
        tweaked[id] = calcAverage(list);
    }
}
