#pragma once

// Reading back what a window painted, for the window tests of both setup programs.

#include <QColor>
#include <QImage>
#include <QRect>

class QWidget;

namespace windowtest {

// What the window's paints left, as RGB32: its backing store on the offscreen platform, the
// screen's pixels under it on X. GUI thread only.
QImage paintedWindow(const QWidget& window);

// Number of pixels of the picture, outside except, that differ from the colour.
int pixelsOtherThan(const QImage& picture, const QColor& colour, const QRect& except = QRect());

// Light text on a dark screen: the pixels brighter than mid-grey inside area and outside except.
// Rows of ink closer than lineGap belong to one line of text (a glyph may have empty rows).
struct LightInk {
    QRect box;  // their bounding box; null when there are none
    int lines;  // lines of text: runs of inked rows set apart by at least lineGap empty rows
};
LightInk lightInk(const QImage& picture, const QRect& area, int lineGap, const QRect& except = QRect());

}  // namespace windowtest
