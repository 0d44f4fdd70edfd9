#pragma once

#include <QRectF>

#include <array>

// The pen marker picture ":/T3Pointer/pen1" and the done arcs drawn over it: one geometry for the
// picture's drawing program, the calibration windows and their tests.
namespace pen_marker {

// Side of the square picture and of the marker's place on the screen, in pixels.
inline constexpr int kSize = 113;
// Offset of the marker rectangle's top-left corner from its mark, in pixels: the mark lies under
// the picture's middle pixel.
inline constexpr int kHalf = 56;

// The picture's three white rings as rectangles in picture pixels (x, y, width, height): circles of
// diameter 74.5, 51 and 26 about the middle. Orlim3eSetup's window draws its done arcs on these.
using ArcRects = std::array<QRectF, 3>;
inline constexpr ArcRects kRings = {
    QRectF(19.0, 19.0, 74.5, 74.5),
    QRectF(31.0, 31.0, 51.0, 51.0),
    QRectF(43.2, 43.2, 26.0, 26.0),
};
// Stroke of the rings and of the done arcs, in pixels: an arc covers its ring.
inline constexpr double kRingWidth = 7.0;

}  // namespace pen_marker
