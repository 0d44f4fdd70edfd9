#pragma once

#include "T3SetupCtrl/engine/MarkerRefinement.h"
#include "T3SetupCtrl/engine/SearchBudget.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <QPointF>
#include <QRect>
#include <QVector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <array>
#include <vector>

class TaskPool;

// Recognition of the pattern's circles in the normalised capture. Each blob is carried into the
// calibration window through the run's model (m_psCalibWide radial part, m_psCalibration
// homography), tested there for the size of a projected circle and given to the nearest circle
// id of WindowPoint. Called on the GUI thread inside one recognition run; the passes themselves
// run on worker threads and only read the run's globals.

// Size bounds of a circle as the window draws it, from the large mark size of one window.
struct CircleWindowBounds {
    double radius;                // expected radius R = (2a + 1) / 2, window pixels
    double boxMinimum, boxMaximum;    // 0.95 and 1.15 x 2R, bounding-box width and height
    double areaMinimum, areaMaximum;  // 0.9 and 1.1 x pi R^2, square window pixels

    static CircleWindowBounds forWindow(int width, int height);
    // All bounds included.
    bool accepts(double boxWidth, double boxHeight, double area) const;
};

// Smallest camera bounding-box height of a blob worth examining: 24 until a contour is examined
// in a lens-3 run, 20 from then on for the rest of the process.
int circleHeightMinimum();

// The camera-space test of a blob: box width 24 to 160, height heightMinimum (by default
// circleHeightMinimum()) to 160, area 200 to 20000 square camera pixels, all bounds included.
bool passesCircleCameraTest(const cv::Rect& box, double area);
bool passesCircleCameraTest(const cv::Rect& box, double area, int heightMinimum);

// The circle id whose window position lies strictly within 50 window pixels of (sx, sy) on both
// axes, the lowest such id; marker ids never match; with lens 3 a blob under 24 camera pixels
// high can only become id 1, 2 or 3. -1 when none matches.
int matchCircleId(double sx, double sy, int cameraHeight, int lens);

// One threshold's pass: appends the refined centre (camera pixels) of each recognised circle to
// lists[id]. rect's top-left is subtracted after the radial part. Bounds come from the window
// size of this run (szScreenResolution). GUI thread (in a lens-3 run it lowers the height minimum).
void recogCircularPattern(const cv::Mat& image, int threshold, const QRect& rect, QVector<QPointF>* lists);

// The circle search over the histogram's threshold candidates (5000 ms budget of passes):
// centres[id] = robust mean of the candidates of each id below MAX_CORNERS_WIDE_AC, (0, 0)
// without candidates. Entries from MAX_CORNERS_WIDE_AC on are not touched. The passes run side
// by side on OpenCV's worker threads (CircleSearch); the candidates are those, in the order, of
// one pass after the other. GUI thread.
void recogCircularPatternAndCombine(const cv::Mat& image, QPointF* centres);

// The circle search in parts, so that a recognition run can share one task pool between it and
// the marker search. Each threshold's pass has an image half (binarisation, speck removal,
// contours and the camera test), which needs no homography, and a model half, which needs the
// run objects; both halves count to the pass's duration. Once the pool has run both, combine()
// takes the passes that the budget allows, in pass order. The image's pixels and the search
// outlive the pool's runs. Created on the GUI thread (reads the lens of g_val).
class CircleSearch {
public:
    CircleSearch(const cv::Mat& image, std::vector<int> thresholds);
    void addImageWorkTo(TaskPool& pool);
    // After the image halves have run. Reads the run objects, WindowPoint and szScreenResolution,
    // which stay as they are until the pool has run.
    void addModelWorkTo(TaskPool& pool);
    // GUI thread: fills centres as recogCircularPatternAndCombine, and applies the lens-3 height
    // rule of the passes taken.
    void combine(QPointF* centres) const;

    // A contour of one pass that passed the camera test.
    struct Blob {
        std::vector<cv::Point> contour;
        cv::Rect box;
    };

private:
    struct Pass {
        std::vector<Blob> blobs;
        bool lowersHeightMinimum = false;  // a lens-3 pass that examined a contour
        std::array<QVector<QPointF>, kMaxMarks> found;
    };

    const cv::Mat m_image;
    const std::vector<int> m_thresholds;
    const int m_lens;
    SearchBudget m_budget;
    std::vector<Pass> m_passes;  // by threshold
};
