/*
 * Computes widget rectangles and paints the marks from nothing but the view's size and ratio,
 * measuring from the halved width and height. alignmentLayout takes the panel's corner from
 * alignmentPanelPlace, which a view can also call to resize the panel later, so both agree. The OK
 * button, the panel's size and the marks are scaled; the image, the guides and the panel's corner
 * stay in plain pixels.
 */
#include "T3SetupCtrl/control/AlignmentLayout.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

namespace {

// The live image the views show, in pixels.
constexpr int kImageWidth = 640;
constexpr int kImageHeight = 360;
// Screens at least this wide have room for the panel right of the image, in pixels.
constexpr int kWideScreen = 1280;

int scaled(int v, double ratio)
{
    return static_cast<int>(v * ratio);
}

}  // namespace

QPoint alignmentPanelPlace(int w, int h)
{
    // At width 1280 and ratio 1 the panel spans x 965 to 1195, just clear of the aiming band,
    // which begins at 1205.
    if (w < kWideScreen)
        return QPoint(w / 2 - 115, h / 2 + 185);  // 5 px under the image
    return QPoint(w / 2 + 325, h / 2 - 180);      // 5 px right of the image
}

AlignmentLayout alignmentLayout(int w, int h, double ratio)
{
    AlignmentLayout layout;
    layout.image = QRect(w / 2 - kImageWidth / 2, h / 2 - kImageHeight / 2, kImageWidth, kImageHeight);
    const int okWidth = scaled(100, ratio);
    const int okHeight = scaled(30, ratio);
    layout.okButton = QRect(w / 2 - okWidth / 2, h - scaled(90, ratio) - okHeight, okWidth, okHeight);
    layout.touchBox = QRect(w / 2 - 90, h - 150, 180, 30);
    layout.panel = QRect(alignmentPanelPlace(w, h), QSize(scaled(230, ratio), scaled(70, ratio)));
    // The guides keep 10 px inside the image, whose half size is 320 x 180: hence 310 and 170.
    layout.guideTopMin = QRect(w / 2 - 310, h / 2 - 170, 620, 2);
    layout.guideTopMax = QRect(w / 2 - 310, h / 2 - 123, 620, 2);
    layout.guideLeftMin = QRect(w / 2 - 310, h / 2 - 170, 2, 340);
    layout.guideRightMin = QRect(w / 2 + 310, h / 2 - 170, 2, 340);
    return layout;
}

void paintAlignmentMarks(QPainter& painter, int w, int h, double ratio)
{
    painter.save();
    const int inset = scaled(50, ratio);
    painter.setPen(QPen(Qt::black, scaled(50, ratio), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on this rectangle, so at ratio 1 the band covers 25 to 75 px from each
    // edge, and the 25 px deep arrowheads fit outside it.
    painter.drawRect(inset, inset, w - 2 * inset, h - 2 * inset);

    const int halfBase = scaled(12, ratio);
    const int depth = scaled(25, ratio);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawPolygon(QPolygon({QPoint(w / 2, 0), QPoint(w / 2 - halfBase, depth), QPoint(w / 2 + halfBase, depth)}));
    painter.drawPolygon(
        QPolygon({QPoint(w / 2, h), QPoint(w / 2 - halfBase, h - depth), QPoint(w / 2 + halfBase, h - depth)}));
    painter.restore();
}
