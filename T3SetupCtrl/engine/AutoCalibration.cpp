#include "T3SetupCtrl/engine/AutoCalibration.h"

#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/Calibration.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/engine/CircleRecognition.h"
#include "T3SetupCtrl/engine/FreedMemory.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/engine/MarkerRefinement.h"
#include "T3SetupCtrl/engine/PointOffsetTables.h"
#include "T3SetupCtrl/engine/TaskPool.h"

#include <QPointF>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A fit is accepted when its sum of squared residuals stays under this per mark: a
// root-mean-square residual under 8 window pixels.
constexpr double kAcceptedErrorPerMark = 64.0;
// The auto fit needs all but this many of the marks, and at least this many side marks.
constexpr int kAutoMarksAllowedMissing = 8;
constexpr int kAutoSideMarksNeeded = 2;
// Camera rows and columns of the capture that calcYThreshold walks.
constexpr int kCaptureRows = 720;
constexpr int kCaptureColumns = 1280;
// The top part of the window, percent, whose camera rows the module watches.
constexpr double kTopWindowPercent = 30.0;

int clampToMarks(int n) { return std::clamp(n, 0, kMaxMarks); }
int activeMarkCount() { return clampToMarks(MAX_CORNERS_WIDE_AC); }

// A centre or point is found when both coordinates exceed 3 (compared as floats).
bool isFound(const CvPointF& p) { return p.x > 3.0 && p.y > 3.0; }

// Appends the found points among src[0 .. count-1] (widened to double) with their window targets
// from acWindow; returns their number and, when sideHits is given, counts the side ids among them.
int collectFoundPairs(const CvPointF* src, int count, CvPointD* camera, CvPointD* window, int* sideHits)
{
    int k = 0;
    for (int id = 0; id < count; ++id) {
        if (!isFound(src[id]))
            continue;
        camera[k] = CvPointD(src[id].x, src[id].y);
        window[k] = acWindow[id];
        ++k;
        if (sideHits && id < 20 && isSidePatternID(id))
            ++*sideHits;
    }
    return k;
}

// Runs the fit on k pairs into params and the fit fields of g_val; sets nCalibResult.
void fitAndAccept(bool bAuto, const cv::Mat* image, int k, const CvPointD* camera, const CvPointD* window,
                  double* params)
{
    calcCalibrationParameter(bAuto, image, g_val.adblProjection, k, camera, window, params, &g_val.nCalibIteration,
                             &g_val.dblCalibError);
    g_val.nCalibResult = kAcceptedErrorPerMark * static_cast<double>(k) > g_val.dblCalibError ? 1 : 0;
}

} // namespace

void setCalibInformation(const Point2D32f* marks, int n, int ceiling, int rear, int width, int height, eLens lens,
                         int nTweak, const float* tweak, int fw, int tableMode)
{
    for (int i = 0; i < clampToMarks(n); ++i)
        acWindow[i] = CvPointD(marks[i].x, marks[i].y);
    g_val.nScreenWidth = static_cast<int16_t>(width);
    g_val.nScreenHeight = static_cast<int16_t>(height);
    g_val.bCeilingMount = static_cast<uint8_t>(ceiling);
    g_val.bRearScreen = static_cast<uint8_t>(rear);
    g_val.eLensType = static_cast<uint8_t>(lens);

    if (nTweak < 1 || tweak == nullptr) {
        std::fill(std::begin(g_val.asPointTweak), std::end(g_val.asPointTweak), CvPointF());
        g_val.nPointTweak = MAX_CORNERS_WIDE_AC;
        if (lens == LENS_3)
            g_val.nFwVersion = fw;
        const PointOffsetTable table = selectPointOffsetTable(lens, fw, tableMode);
        if (table.x == nullptr || table.y == nullptr)
            return;
        for (int i = 0; i < activeMarkCount(); ++i)
            g_val.asPointTweak[i] = CvPointF(static_cast<float>(table.x[i]), static_cast<float>(table.y[i]));
        return;
    }
    // nFwVersion keeps its earlier value: saved offsets carry no firmware number.
    const int count = clampToMarks(nTweak);
    g_val.nPointTweak = count;
    for (int i = 0; i < count; ++i)
        g_val.asPointTweak[i] = CvPointF(tweak[2 * i], tweak[2 * i + 1]);
}

bool processAutoCalibration(const cv::Mat& image, CvPointF* org, CvPointF* twk, double* projection)
{
    const int marks = activeMarkCount();
    std::copy(acWindow, acWindow + marks, WindowPoint);
    szScreenResolution = ScreenResolution{g_val.nScreenWidth, g_val.nScreenHeight};

    // The marker search, the homography, the marker refinement and the circle search, as one
    // after the other: each search takes its passes in threshold order within its own budget.
    // The image work of both searches runs side by side in one pool (a circle pass's binarisation
    // and contours need no homography); the model work of the refinement and the circle passes
    // follows in a second run once the homography is known.
    std::vector<int> thresholds;
    selectThresholdUsingHistogram(image, thresholds, true);
    MarkerSearch markerSearch(image, thresholds);
    CircleSearch circleSearch(image, std::move(thresholds));
    TaskPool pool;
    markerSearch.addTo(pool);
    circleSearch.addImageWorkTo(pool);
    pool.run();

    QPointF markerCentres[kMaxMarks];
    std::vector<Marker> perIdMarkers[kMaxMarks];
    markerSearch.combine(markerCentres, perIdMarkers);
    if (!calcProjection(image, markerCentres, projection, image))
        return false;

    MarkerCentreRefinement refinement(perIdMarkers);
    circleSearch.addModelWorkTo(pool);
    refinement.addTo(pool);
    pool.run();
    QPointF tweaked[kMaxMarks];
    refinement.average(tweaked);
    QPointF circles[kMaxMarks];
    circleSearch.combine(circles);

    for (int id = 0; id < marks; ++id) {
        const QPointF c = isValidMarkerID(id) ? tweaked[id] : circles[id];
        org[id] = CvPointF(static_cast<float>(c.x()), static_cast<float>(c.y()));
        // Only a found centre moves by its offset, whatever nPointTweak says.
        if (c.x() > 3.0 && c.y() > 3.0) {
            const CvPointF& offset = g_val.asPointTweak[id];
            twk[id] = CvPointF(static_cast<float>(c.x() + static_cast<double>(offset.x)),
                               static_cast<float>(c.y() + static_cast<double>(offset.y)));
        } else {
            twk[id] = org[id];
        }
    }
    return true;
}

void AC_CallFindPatternCenter(const cv::Mat& image)
{
    static CvPointF asCenterOfPatternsOrg[kMaxMarks];
    static CvPointF asCenterOfPatternsTwk[kMaxMarks];
    const int marks = activeMarkCount();
    std::fill(std::begin(asCenterOfPatternsOrg), std::end(asCenterOfPatternsOrg), CvPointF());
    std::fill(std::begin(asCenterOfPatternsTwk), std::end(asCenterOfPatternsTwk), CvPointF());
    std::fill(g_val.asCenterOfPatternsOrg, g_val.asCenterOfPatternsOrg + marks, CvPointF());
    std::fill(g_val.asCenterOfPatternsTwk, g_val.asCenterOfPatternsTwk + marks, CvPointF());

    std::unique_ptr<Calibration[]> homography(new Calibration[1]);
    std::unique_ptr<CalibrationWide[]> model(new CalibrationWide[1]);
    m_psCalibration = homography.get();
    m_psCalibWide = model.get();
    double params[kCalibParamCount] = {};
    setPrecalcDistortionParameter(g_val.eLensType, params);
    m_psCalibWide->setParameters(params);

    processAutoCalibration(image, asCenterOfPatternsOrg, asCenterOfPatternsTwk, g_val.adblProjection);

    // The run objects end with the run; no stale address is left behind.
    m_psCalibration = nullptr;
    m_psCalibWide = nullptr;
    // What the worker threads freed stays in their arenas otherwise.
    returnFreedMemory();
    std::copy(asCenterOfPatternsOrg, asCenterOfPatternsOrg + marks, g_val.asCenterOfPatternsOrg);
    std::copy(asCenterOfPatternsTwk, asCenterOfPatternsTwk + marks, g_val.asCenterOfPatternsTwk);
}

void AC_CallCalcCalibParameter(const cv::Mat* image, double* params)
{
    static CvPointD id_pt[kMaxMarks];
    static CvPointD ip_pt[kMaxMarks];
    const int marks = activeMarkCount();
    int sideHits = 0;
    const int k = collectFoundPairs(g_val.asCenterOfPatternsTwk, marks, id_pt, ip_pt, &sideHits);
    if (k >= marks - kAutoMarksAllowedMissing && sideHits >= kAutoSideMarksNeeded && k <= marks)
        fitAndAccept(true, image, k, id_pt, ip_pt, params);
    else
        g_val.nCalibResult = 0;
}

void MC_CallCalcCalibParameter(double* params)
{
    static CvPointD id_pt[kMaxMarks];
    static CvPointD ip_pt[kMaxMarks];
    const int n = clampToMarks(MAX_CORNERS_WIDE_MC);
    const int k = collectFoundPairs(g_val.asCenterOfPatternsTwk, n, id_pt, ip_pt, nullptr);
    if (k == n)
        fitAndAccept(false, nullptr, n, id_pt, ip_pt, params);
    else
        g_val.nCalibResult = 0;
}

void SC_CallCalcCalibParameter(const cv::Mat* image, double* params)
{
    static CvPointD id_pt[kMaxMarks];
    static CvPointD ip_pt[kMaxMarks];
    const int n = activeMarkCount();
    // With an image the recognised centres without offsets; without one the module's points.
    const CvPointF* source = image ? g_val.asCenterOfPatternsOrg : g_val.asCenterOfPatternsTwk;
    const int k = collectFoundPairs(source, n, id_pt, ip_pt, nullptr);
    if (k == n)
        fitAndAccept(image != nullptr, image, n, id_pt, ip_pt, params);
    else
        g_val.nCalibResult = 0;
}

int calcYThreshold(const double* params, int width, int height)
{
    std::unique_ptr<CalibrationWide[]> model(new CalibrationWide[1]);
    m_psCalibWide = model.get();
    m_psCalibWide->setParameters(params);
    const double topLimit = static_cast<double>(height) * kTopWindowPercent / 100.0;

    // Each row on its own: whether one of its pixels maps into the top of the window.
    const CalibrationWide& wide = *m_psCalibWide;
    std::vector<unsigned char> counts(kCaptureRows, 0);
    cv::parallel_for_(cv::Range(0, kCaptureRows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            for (int x = 0; x < kCaptureColumns; ++x) {
                double X, Y;
                wide.CalPosition(x, y, &X, &Y);
                if (X >= 0.0 && X < width && Y >= 0.0 && Y < topLimit) {
                    counts[y] = 1;
                    break;
                }
            }
        }
    });
    m_psCalibWide = nullptr;
    for (int y = kCaptureRows - 1; y >= 0; --y) {
        if (counts[y])
            return y;
    }
    return -1;
}
