// Draws the calibration window's two pictures into a folder:
//   pen1.png  (":/T3Pointer/pen1")  the 113 x 113 pen marker: three white rings about the middle,
//             on which the done arcs run, and a white cross-hair, on black;
//   irpen.png (":/T3Pointer/irpen") the 1280 x 800 background of the manual-mark screen: black,
//             with the word Calibration in white script at the top centre.
// The PNGs beside this file are its output and are kept in the repository, so that a build needs
// only the PNGs; after a change here, draw them again. The script face is Z003 of Debian's
// fonts-urw-base35, which only this program needs (apt-get install fonts-urw-base35):
//
//   ninja -C build draw_calibration_pictures && build/tools/draw_calibration_pictures resources/T3Pointer

#include "T3SetupCtrl/control/PenMarker.h"

#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <cstdio>

namespace {

// The manual-mark screen's reference size; the window scales the picture to its own size.
const int kBackgroundWidth = 1280;
const int kBackgroundHeight = 800;
// Script lettering: its family (the OpenType files of the foundry urw), its pixel size and the
// baseline's distance from the top.
const char* const kScriptFamily = "Z003 [urw]";
const int kScriptPixelSize = 84;
const int kScriptBaseline = 112;

// Stroke of the cross-hair, in pixels, and how far it stays from the picture's edge.
const double kCrossWidth = 2.0;
const double kCrossInset = 4.0;

QImage drawPenMarker()
{
    QImage image(pen_marker::kSize, pen_marker::kSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);

    // The cross-hair meets in the middle of the middle pixel, where the mark lies.
    const double middle = pen_marker::kHalf + 0.5;
    p.setPen(QPen(Qt::white, kCrossWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(kCrossInset, middle), QPointF(pen_marker::kSize - kCrossInset, middle));
    p.drawLine(QPointF(middle, kCrossInset), QPointF(middle, pen_marker::kSize - kCrossInset));

    // The rings are drawn as the window draws its done arcs, so that each arc covers its ring.
    p.setPen(QPen(Qt::white, pen_marker::kRingWidth));
    for (const QRectF& ring : pen_marker::kRings)
        p.drawArc(ring, 0, 360 * 16);
    return image;
}

bool drawBackground(QImage* out)
{
    QFont script(QString::fromLatin1(kScriptFamily));
    script.setPixelSize(kScriptPixelSize);
    script.setStyleStrategy(QFont::PreferAntialias);
    if (QFontInfo(script).family() != QLatin1String(kScriptFamily)) {  // no silent fallback face
        std::fprintf(stderr, "the script font %s is not installed (Debian package fonts-urw-base35)\n", kScriptFamily);
        return false;
    }
    QImage image(kBackgroundWidth, kBackgroundHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(script);
    p.setPen(Qt::white);
    const QString word = QStringLiteral("Calibration");
    const QRect ink = p.fontMetrics().boundingRect(word);
    // Centred on its ink rather than its advance: a script face leans past its advance.
    p.drawText(QPoint((kBackgroundWidth - ink.width()) / 2 - ink.left(), kScriptBaseline), word);
    p.end();
    *out = image;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // Text needs a GUI application; no screen is needed to draw into an image.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);

    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QImage background;
    if (!drawBackground(&background))
        return 1;
    const struct {
        const char* name;
        QImage image;
    } pictures[] = {{"pen1.png", drawPenMarker()}, {"irpen.png", background}};
    for (const auto& picture : pictures) {
        const QString path = folder.filePath(QString::fromLatin1(picture.name));
        if (!picture.image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
