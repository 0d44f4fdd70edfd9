// Draws the main windows' banners (":/T3Pointer/vis"), one per setup program: a projected screen
// with the pointer module above it watching a pen touch, and the program's name. The two share the
// drawing and differ in the module's shape, the accent colour and the name. The PNGs beside this
// file are its output and are kept in the repository, so that a build needs only the PNGs; after a
// change here, draw them again:
//
//   ninja -C build draw_banners
//   build/tools/draw_banners resources/Banner/Orlim3eBanner.png resources/Banner/Orlim3Banner.png

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// The picture's size in pixels: the banner label is 560 x 81 with a 1-pixel frame.
const int kWidth = 558;
const int kHeight = 81;

const QColor kPaper(0xFF, 0xFF, 0xFF);
const QColor kInk(0x26, 0x32, 0x38);
const QColor kMid(0x54, 0x6E, 0x7A);
const QColor kLight(0xB0, 0xBE, 0xC5);
const QColor kScreenEdge(0x90, 0xA4, 0xAE);

struct BannerStyle {
    QString name;       // the product name, drawn in the accent colour up to its last character
    QColor accent;      // name, view cone and touch ripple
    QColor accentPale;  // the far end of the background wash
    bool roundModule;   // the newer module is a rounded bar with a round lens, the older a box
};

void drawBackground(QPainter& p, const BannerStyle& style)
{
    QLinearGradient wash(0, 0, kWidth, 0);
    wash.setColorAt(0.0, kPaper);
    wash.setColorAt(0.55, kPaper);
    wash.setColorAt(1.0, style.accentPale);
    p.fillRect(QRectF(0, 0, kWidth, kHeight), wash);

    // Three thin arcs at the right end, the spread of the module's view.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        QColor arc = style.accent;
        arc.setAlpha(40 - i * 10);
        p.setPen(QPen(arc, 1.5));
        const qreal r = 70 + i * 26;
        p.drawEllipse(QPointF(kWidth + 10, kHeight + 20), r, r);
    }
}

// The projected screen with the pen touching it; the module sits above the screen's top edge.
void drawScene(QPainter& p, const BannerStyle& style)
{
    const QRectF screen(22, 24, 86, 50);

    // View cone from the module's lens down over the screen.
    QPainterPath cone;
    cone.moveTo(65, 17);
    cone.lineTo(screen.left() + 2, screen.bottom() - 2);
    cone.lineTo(screen.right() - 2, screen.bottom() - 2);
    cone.closeSubpath();
    QLinearGradient coneShade(0, 17, 0, screen.bottom());
    QColor coneTop = style.accent;
    coneTop.setAlpha(90);
    QColor coneBottom = style.accent;
    coneBottom.setAlpha(12);
    coneShade.setColorAt(0.0, coneTop);
    coneShade.setColorAt(1.0, coneBottom);

    QLinearGradient glass(screen.topLeft(), screen.bottomRight());
    glass.setColorAt(0.0, QColor(0xF5, 0xF9, 0xFC));
    glass.setColorAt(1.0, QColor(0xDD, 0xE8, 0xEE));
    p.setPen(QPen(kScreenEdge, 1.5));
    p.setBrush(glass);
    p.drawRoundedRect(screen, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(coneShade);
    p.drawPath(cone);

    // Ripple where the pen touches.
    const QPointF touch(82, 57);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i) {
        QColor ring = style.accent;
        ring.setAlpha(200 - i * 90);
        p.setPen(QPen(ring, 1.4));
        p.drawEllipse(touch, 4.0 + i * 4.0, 2.6 + i * 2.6);
    }

    // The pen, leaning in from the lower right.
    p.save();
    p.translate(touch);
    p.rotate(-35);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    QPainterPath tip;
    tip.moveTo(0, 0);
    tip.lineTo(-3, -8);
    tip.lineTo(3, -8);
    tip.closeSubpath();
    p.drawPath(tip);
    QLinearGradient barrel(-4, 0, 4, 0);
    barrel.setColorAt(0.0, kMid);
    barrel.setColorAt(0.5, kLight);
    barrel.setColorAt(1.0, kMid);
    p.setBrush(barrel);
    p.drawRoundedRect(QRectF(-4, -34, 8, 26), 2.5, 2.5);
    p.setBrush(style.accent);
    p.drawRect(QRectF(-4, -14, 8, 3));
    p.restore();

    // The module on its bracket above the screen.
    p.setPen(Qt::NoPen);
    p.setBrush(kMid);
    p.drawRect(QRectF(63, 6, 4, 6));
    if (style.roundModule) {
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(44, 9, 42, 11), 5.5, 5.5);
        p.setBrush(kMid);
        p.drawEllipse(QPointF(65, 14.5), 4.2, 4.2);
        p.setBrush(style.accent.lighter(140));
        p.drawEllipse(QPointF(65, 14.5), 2.4, 2.4);
    } else {
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(48, 8, 34, 13), 2, 2);
        p.setBrush(kMid);
        p.drawRect(QRectF(60, 11, 10, 7));
        p.setBrush(style.accent.lighter(140));
        p.drawRect(QRectF(62.5, 12.5, 5, 4));
    }
    p.setBrush(style.accent);
    p.drawEllipse(QPointF(style.roundModule ? 80 : 77, 14.5), 1.4, 1.4);  // status light, on
}

// The product name, then "Setup" lighter; a fixed family so that a new drawing looks the same.
void drawName(QPainter& p, const BannerStyle& style)
{
    QFont nameFont(QStringLiteral("DejaVu Sans"));
    nameFont.setPixelSize(30);
    nameFont.setBold(true);
    nameFont.setLetterSpacing(QFont::PercentageSpacing, 96);
    QFont setupFont(QStringLiteral("DejaVu Sans"));
    setupFont.setPixelSize(30);
    setupFont.setWeight(QFont::Light);

    const qreal baseline = 52;
    qreal x = 134;
    const QString stem = style.name.left(style.name.size() - 1);
    const QString last = style.name.right(1);

    p.setFont(nameFont);
    p.setPen(kInk);
    p.drawText(QPointF(x, baseline), stem);
    x += QFontMetricsF(nameFont).horizontalAdvance(stem);
    p.setPen(style.accent);
    p.drawText(QPointF(x, baseline), last);
    x += QFontMetricsF(nameFont).horizontalAdvance(last) + 10;

    p.setFont(setupFont);
    p.setPen(kMid);
    p.drawText(QPointF(x, baseline), QStringLiteral("Setup"));
    x += QFontMetricsF(setupFont).horizontalAdvance(QStringLiteral("Setup"));

    // An underline in the accent colour that fades out to the right.
    QLinearGradient rule(134, 0, x, 0);
    rule.setColorAt(0.0, style.accent);
    QColor faded = style.accent;
    faded.setAlpha(0);
    rule.setColorAt(1.0, faded);
    p.setPen(Qt::NoPen);
    p.setBrush(rule);
    p.drawRoundedRect(QRectF(135, baseline + 8, x - 135, 2.5), 1.25, 1.25);
}

bool drawBanner(const BannerStyle& style, const char* path)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(kPaper);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawBackground(p, style);
        drawScene(p, style);
        drawName(p, style);
    }
    // 24-bit colour without alpha.
    if (!image.convertToFormat(QImage::Format_RGB888).save(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <Orlim3eSetup banner.png> <Orlim3Setup banner.png>\n", argv[0]);
        return 2;
    }
    // Text needs the font database of a GUI application; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const BannerStyle newer{QStringLiteral("Orlim3e"), QColor(0x1E, 0x88, 0xE5), QColor(0xE3, 0xF2, 0xFD), true};
    const BannerStyle older{QStringLiteral("Orlim3"), QColor(0x00, 0x89, 0x7B), QColor(0xE0, 0xF2, 0xF1), false};
    return drawBanner(newer, argv[1]) && drawBanner(older, argv[2]) ? 0 : 1;
}
