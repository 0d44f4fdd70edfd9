// Draws the launcher's icon for the desktop's menus (the desktop entry's "orlim3-setup"): the
// module's camera above a projected screen, its view reaching the screen's corners, and a
// calibration mark on the screen. No text. The PNGs in icons/ beside this file are its output and
// are kept in the repository, so that a build needs only the PNGs; after a change here, draw them
// again:
//
//   ninja -C build draw_launcher_icon
//   build/tools/draw_launcher_icon 256 resources/linux/icons/256x256/orlim3-setup.png
//   build/tools/draw_launcher_icon 48 resources/linux/icons/48x48/orlim3-setup.png

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <cstdlib>

namespace {

// The drawing's own grid, in units; the picture of any size shows the whole grid.
const qreal kGrid = 256;

const QColor kTileTop(0x1E, 0x88, 0xE5);
const QColor kTileBottom(0x0D, 0x47, 0xA1);
const QColor kScreenTop(0xFF, 0xFF, 0xFF);
const QColor kScreenBottom(0xE3, 0xF2, 0xFD);
const QColor kModule(0x26, 0x32, 0x38);
const QColor kModuleEdge(0x54, 0x6E, 0x7A);
const QColor kMark(0xE5, 0x39, 0x35);
const QColor kLight(0x66, 0xBB, 0x6A);

// A rounded rectangle filled from its top colour down to its bottom colour, without outline.
void fillRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& top, const QColor& bottom)
{
    QLinearGradient fill(0, rect.top(), 0, rect.bottom());
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect, radius, radius);
}

void drawView(QPainter& p)
{
    // What the camera sees: a light wedge from the lens to the screen's top corners.
    QPainterPath wedge;
    wedge.moveTo(128, 70);
    wedge.lineTo(208, 100);
    wedge.lineTo(48, 100);
    wedge.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawPath(wedge);
}

void drawScreen(QPainter& p)
{
    fillRounded(p, QRectF(48, 100, 160, 104), 10, kScreenTop, kScreenBottom);

    // The calibration mark: a ring with a cross-hair through its centre.
    const QPointF centre(128, 152);
    p.setPen(QPen(kMark, 7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 25, 25);
    p.setPen(QPen(kMark, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(128, 118), QPointF(128, 186));
    p.drawLine(QPointF(94, 152), QPointF(162, 152));
}

void drawModule(QPainter& p)
{
    p.setPen(QPen(kModuleEdge, 3));
    p.setBrush(kModule);
    p.drawRoundedRect(QRectF(86, 38, 84, 34), 10, 10);

    QRadialGradient glass(QPointF(124, 52), 12);
    glass.setColorAt(0.0, QColor(0x90, 0xCA, 0xF9));
    glass.setColorAt(1.0, QColor(0x0D, 0x47, 0xA1));
    p.setPen(QPen(kModuleEdge, 3));
    p.setBrush(glass);
    p.drawEllipse(QPointF(128, 55), 11, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(kLight);
    p.drawEllipse(QPointF(156, 55), 4, 4);  // status light, on
}

}  // namespace

int main(int argc, char** argv)
{
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16) {
        std::fprintf(stderr, "usage: %s <size of 16 or more> <output.png>\n", argv[0]);
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / kGrid, size / kGrid);
        fillRounded(p, QRectF(16, 16, 224, 224), 44, kTileTop, kTileBottom);
        drawView(p);
        drawScreen(p);
        drawModule(p);
    }
    if (!image.convertToFormat(QImage::Format_ARGB32).save(argv[2], "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
