/*
 * Grabs a window's pixels as an image, then measures such images pixel by pixel: counting stray
 * colours, or boxing light text and splitting it into lines by its empty rows.
 */
#include "tests/support/WindowPictures.h"

#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace windowtest {

QImage paintedWindow(const QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

int pixelsOtherThan(const QImage& picture, const QColor& colour, const QRect& except)
{
    int other = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // QColor compares colour model and alpha too, so colour must be opaque RGB; the same
            // shade given as HSV would differ everywhere.
            if (!except.contains(x, y) && picture.pixelColor(x, y) != colour)
                ++other;
        }
    }
    return other;
}

LightInk lightInk(const QImage& picture, const QRect& area, int lineGap, const QRect& except)
{
    LightInk ink{QRect(), 0};
    // Starting at the full gap makes the first inked row count as a line even at the area's top.
    int emptyRows = lineGap;  // before the first line
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool rowInked = false;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (except.contains(x, y) || qGray(picture.pixel(x, y)) <= 128)
                continue;
            rowInked = true;
            ink.box |= QRect(x, y, 1, 1);
        }
        if (!rowInked) {
            ++emptyRows;
            continue;
        }
        // With lineGap 3, ink after three empty rows starts a new line, after two it continues the
        // old one; lineGap 0 would count every inked row.
        ink.lines += emptyRows >= lineGap;
        emptyRows = 0;
    }
    return ink;
}

}  // namespace windowtest
