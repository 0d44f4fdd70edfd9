// Draws the launcher's no-module picture (":/Combine/DeviceNone"): a laptop whose USB plug is out,
// an arrow pointing to the projector that carries the module, and a warning sign. No text, so that
// it needs no translation. The PNG beside this file is its output and is kept in the repository, so
// that a build needs only the PNG; after a change here, draw it again:
//
//   ninja -C build draw_device_none && build/tools/draw_device_none resources/Combine/DeviceNone.png

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// The picture's size in pixels: the launcher's window takes exactly this size.
const int kWidth = 834;
const int kHeight = 272;

const QColor kBackground(0xF5, 0xF7, 0xFA);
const QColor kDark(0x37, 0x47, 0x4F);
const QColor kMid(0x54, 0x6E, 0x7A);
const QColor kLight(0x90, 0xA4, 0xAE);
const QColor kMetal(0xCF, 0xD8, 0xDC);
const QColor kAccent(0x1E, 0x88, 0xE5);
const QColor kWarning(0xFF, 0xC1, 0x07);
const QColor kWarningEdge(0xFF, 0xA0, 0x00);
const QColor kSymbol(0x26, 0x32, 0x38);

void drawShadow(QPainter& p, QPointF centre, qreal rx, qreal ry)
{
    QRadialGradient shade(centre, rx);
    shade.setColorAt(0.0, QColor(0, 0, 0, 46));
    shade.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.save();
    p.translate(centre);
    p.scale(1.0, ry / rx);
    p.translate(-centre);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(centre, rx, rx);
    p.restore();
}

void drawLaptop(QPainter& p)
{
    drawShadow(p, QPointF(148, 208), 150, 9);

    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(48, 56, 200, 126), 10, 10);

    QLinearGradient display(60, 68, 236, 170);
    display.setColorAt(0.0, QColor(0xE3, 0xF2, 0xFD));
    display.setColorAt(1.0, QColor(0x90, 0xCA, 0xF9));
    p.setBrush(display);
    p.drawRoundedRect(QRectF(60, 68, 176, 102), 3, 3);

    // A sheen across the display, so that it reads as glass.
    QPainterPath sheen;
    sheen.moveTo(150, 68);
    sheen.lineTo(196, 68);
    sheen.lineTo(120, 170);
    sheen.lineTo(74, 170);
    sheen.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawPath(sheen);

    QPainterPath base;
    base.moveTo(28, 184);
    base.lineTo(268, 184);
    base.quadTo(286, 204, 276, 204);
    base.lineTo(20, 204);
    base.quadTo(10, 204, 28, 184);
    QLinearGradient baseShade(0, 184, 0, 204);
    baseShade.setColorAt(0.0, QColor(0x78, 0x90, 0x9C));
    baseShade.setColorAt(1.0, kMid);
    p.setBrush(baseShade);
    p.drawPath(base);

    // The finger notch in the middle of the front edge.
    p.setBrush(kMid.darker(120));
    p.drawRoundedRect(QRectF(124, 184, 48, 5), 2, 2);
}

void drawUnpluggedCable(QPainter& p)
{
    QPainterPath cable;
    cable.moveTo(270, 196);
    cable.cubicTo(316, 196, 296, 140, 326, 140);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kDark, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(cable);

    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(322, 131, 12, 18), 3, 3);  // strain relief
    p.drawRoundedRect(QRectF(332, 122, 42, 36), 6, 6);  // grip

    QLinearGradient metal(0, 127, 0, 153);
    metal.setColorAt(0.0, QColor(0xEC, 0xEF, 0xF1));
    metal.setColorAt(1.0, kLight);
    p.setBrush(metal);
    p.setPen(QPen(kLight.darker(115), 1.5));
    p.drawRect(QRectF(374, 127, 40, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(kMid);
    p.drawRect(QRectF(382, 132, 9, 6));
    p.drawRect(QRectF(398, 132, 9, 6));

    // The USB trident on the grip.
    p.setPen(QPen(kMetal, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(340, 140), QPointF(366, 140));
    QPainterPath prongs;
    prongs.moveTo(348, 140);
    prongs.lineTo(353, 132);
    prongs.lineTo(359, 132);
    prongs.moveTo(350, 140);
    prongs.lineTo(355, 148);
    prongs.lineTo(360, 148);
    p.drawPath(prongs);
    p.setPen(Qt::NoPen);
    p.setBrush(kMetal);
    QPainterPath head;
    head.moveTo(370, 140);
    head.lineTo(364, 136);
    head.lineTo(364, 144);
    head.closeSubpath();
    p.drawPath(head);
    p.drawEllipse(QPointF(361, 132), 2.4, 2.4);
    p.drawRect(QRectF(359, 145.6, 4.8, 4.8));
}

void drawArrow(QPainter& p)
{
    QPainterPath arrow;
    arrow.moveTo(444, 132);
    arrow.lineTo(536, 132);
    arrow.lineTo(536, 114);
    arrow.lineTo(574, 140);
    arrow.lineTo(536, 166);
    arrow.lineTo(536, 148);
    arrow.lineTo(444, 148);
    arrow.arcTo(QRectF(436, 132, 16, 16), 270, -180);
    p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kAccent);
    p.drawPath(arrow);
}

void drawWarningSign(QPainter& p)
{
    QPainterPath triangle;
    triangle.moveTo(504, 32);
    triangle.lineTo(544, 96);
    triangle.lineTo(464, 96);
    triangle.closeSubpath();
    p.setPen(QPen(kWarningEdge, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kWarning);
    p.drawPath(triangle);

    p.setPen(Qt::NoPen);
    p.setBrush(kSymbol);
    p.drawRoundedRect(QRectF(499.5, 50, 9, 28), 4.5, 4.5);
    p.drawEllipse(QPointF(504, 86), 5, 5);
}

void drawProjectorWithModule(QPainter& p)
{
    drawShadow(p, QPointF(701, 207), 122, 9);

    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(618, 192, 26, 12), 4, 4);
    p.drawRoundedRect(QRectF(758, 192, 26, 12), 4, 4);

    QLinearGradient body(0, 108, 0, 196);
    body.setColorAt(0.0, QColor(0xF5, 0xF7, 0xF8));
    body.setColorAt(1.0, kMetal);
    p.setBrush(body);
    p.setPen(QPen(kMid, 3));
    p.drawRoundedRect(QRectF(596, 108, 210, 88), 16, 16);

    // The lens, seen from the front.
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawEllipse(QPointF(650, 152), 32, 32);
    p.setBrush(kMid);
    p.drawEllipse(QPointF(650, 152), 24, 24);
    QRadialGradient glass(QPointF(643, 145), 22);
    glass.setColorAt(0.0, QColor(0x90, 0xCA, 0xF9));
    glass.setColorAt(1.0, QColor(0x0D, 0x47, 0xA1));
    p.setBrush(glass);
    p.drawEllipse(QPointF(650, 152), 18, 18);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(643, 144), 5, 3.5);

    p.setPen(QPen(kLight, 4, Qt::SolidLine, Qt::RoundCap));
    for (int y = 134; y <= 170; y += 12)
        p.drawLine(QPointF(712, y), QPointF(784, y));

    // The pointer module on top of the projector: a small camera unit whose USB socket is empty.
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(690, 82, 84, 26), 6, 6);
    p.setBrush(kMetal);
    p.drawRoundedRect(QRectF(682, 89, 10, 12), 2, 2);
    p.setBrush(kSymbol);
    p.drawRect(QRectF(684, 92, 6, 6));
    p.setBrush(kMid);
    p.drawEllipse(QPointF(714, 95), 9, 9);
    p.setBrush(QColor(0x4F, 0xC3, 0xF7));
    p.drawEllipse(QPointF(714, 95), 5.5, 5.5);
    p.setBrush(kLight);
    p.drawEllipse(QPointF(760, 95), 3.5, 3.5);  // status light, off
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing is laid out on its own grid; this centres it in the picture.
        p.translate(7, 19);
        drawLaptop(p);
        drawUnpluggedCable(p);
        drawArrow(p);
        drawWarningSign(p);
        drawProjectorWithModule(p);
    }
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    if (!opaque.save(argv[1], "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
