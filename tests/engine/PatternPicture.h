#pragma once

// The auto-calibration pattern as the calibration window paints it, as an 8-bit grey image, and
// where the window draws each marker id under each mounting. The one picture of the pattern for
// the pattern and capture tests, the synthetic captures (SyntheticPattern) and the benchmarks.
// Needs a QGuiApplication (QPainter on a QImage).

#include "T3SetupCtrl/control/CalibrationMarks.h"

#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>

#include <cstring>

namespace pattern_picture {

// The window's picture of the pattern for the auto layout marks; whatever the pattern leaves
// unpainted shows as grey 128.
inline cv::Mat paint(int w, int h, const Point2D32f* marks, int ceiling, int rear)
{
    QImage window(w, h, QImage::Format_Grayscale8);
    window.fill(QColor(128, 128, 128));
    QPainter painter(&window);
    OnDrawPattern(painter, w, h, marks, ceiling, rear);
    painter.end();
    cv::Mat grey(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        std::memcpy(grey.ptr(y), window.constScanLine(y), static_cast<size_t>(w));
    return grey;
}

// The marker ids, and the layout entry (5 row + column) at which the window draws each of them by
// mounting: ceiling mount turns the ids by 180 degrees, rear projection mirrors them left to right.
inline constexpr int kMarkerIds[9] = {6, 7, 8, 11, 12, 13, 16, 17, 18};
struct MarkerPlaces {
    int ceiling, rear;
    int entry[9];  // entry[k] holds kMarkerIds[k]
};
inline constexpr MarkerPlaces kMarkerPlaces[] = {
    {0, 0, {6, 7, 8, 11, 12, 13, 16, 17, 18}},
    {0, 1, {8, 7, 6, 13, 12, 11, 18, 17, 16}},
    {1, 0, {13, 12, 11, 8, 7, 6, 3, 2, 1}},
    {1, 1, {11, 12, 13, 6, 7, 8, 1, 2, 3}},
};

// The entry at which marker id is drawn under the mounting; -1 for an id that is not a marker.
inline int markerEntry(int id, int ceiling, int rear)
{
    for (const MarkerPlaces& places : kMarkerPlaces) {
        if (places.ceiling != (ceiling != 0) || places.rear != (rear != 0))
            continue;
        for (int k = 0; k < 9; ++k) {
            if (kMarkerIds[k] == id)
                return places.entry[k];
        }
    }
    return -1;
}

} // namespace pattern_picture
