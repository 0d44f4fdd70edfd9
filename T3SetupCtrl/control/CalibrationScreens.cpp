#include "T3SetupCtrl/control/CalibrationScreens.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

// The instructions' box on the 1280 x 800 reference screen, in pixels.
constexpr int kTextHalfWidth = 450;
constexpr int kTextWidth = 900;
constexpr int kTextHeight = 100;

// Paragraphs of the instructions are set apart by an empty line.
const QString kParagraphBreak = QStringLiteral("\r\n\r\n");

}  // namespace

void OnDrawFillScreen(QPainter& painter, int w, int h, const QColor& colour)
{
    // No outline: the captures of the black and white screens must be even up to the edges.
    painter.fillRect(0, 0, w, h, colour);
}

QRect ManualTextRect(int w, int h, double dpiRatio)
{
    return QRect(w / 2 - static_cast<int>(kTextHalfWidth * dpiRatio), h / 2, static_cast<int>(kTextWidth * dpiRatio),
                 static_cast<int>(kTextHeight * dpiRatio));
}

void OnDrawManualMarkScreen(QPainter& painter, int w, int h, const QImage& background, const QStringList& texts,
                            bool rightToLeft, double dpiRatio)
{
    painter.save();
    painter.drawImage(QRect(0, 0, w, h), background, background.rect());
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(Qt::white);
    // Set both ways: Qt would otherwise guess the direction from each text.
    painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(ManualTextRect(w, h, dpiRatio), Qt::AlignCenter, texts.join(kParagraphBreak));
    painter.restore();
}

void OnDrawDoneArcs(QPixmap& picture, const pen_marker::ArcRects& rings, int spanDegrees, const QColor& colour)
{
    if (picture.isNull())
        return;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, pen_marker::kRingWidth));
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree.
    for (const QRectF& ring : rings)
        painter.drawArc(ring, 0, spanDegrees * 16);
}
