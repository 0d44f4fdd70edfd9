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
            if (!except.contains(x, y) && picture.pixelColor(x, y) != colour)
                ++other;
        }
    }
    return other;
}

}  // namespace windowtest
