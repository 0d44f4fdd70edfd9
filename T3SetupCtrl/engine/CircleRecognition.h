#pragma once

#include <QPointF>
#include <QRect>
#include <QVector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

// Recognition of the pattern's circles in the normalised capture. Each blob is carried into the
// calibration window through the run's model (m_psCalibWide radial part, m_psCalibration
// homography), tested there for the size of a projected circle and given to the nearest circle
// id of WindowPoint. GUI thread only, inside one recognition run.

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

// The camera-space test of a blob: box width 24 to 160, height circleHeightMinimum() to 160,
// area 200 to 20000 square camera pixels, all bounds included.
bool passesCircleCameraTest(const cv::Rect& box, double area);

// The circle id whose window position lies strictly within 50 window pixels of (sx, sy) on both
// axes, the lowest such id; marker ids never match; with lens 3 a blob under 24 camera pixels
// high can only become id 1, 2 or 3. -1 when none matches.
int matchCircleId(double sx, double sy, int cameraHeight, int lens);

// One threshold's pass: appends the refined centre (camera pixels) of each recognised circle to
// lists[id]. rect's top-left is subtracted after the radial part. Bounds come from the window
// size of this run (szScreenResolution). Reads the run globals only, so passes with their own
// lists may run side by side on worker threads while the calling run waits.
void recogCircularPattern(const cv::Mat& image, int threshold, const QRect& rect, QVector<QPointF>* lists);

// The circle search over the histogram's threshold candidates (5000 ms budget, tested after each
// threshold): centres[id] = robust mean of the candidates of each id below MAX_CORNERS_WIDE_AC,
// (0, 0) without candidates. Entries from MAX_CORNERS_WIDE_AC on are not touched. Runs batches of
// passes on OpenCV's worker threads and returns when they are done; the candidates are taken in
// threshold order, as one pass after the other gives them.
void recogCircularPatternAndCombine(const cv::Mat& image, QPointF* centres);
