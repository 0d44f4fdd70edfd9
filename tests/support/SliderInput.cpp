/*
 * Plays a user's mouse and wheel on a QSlider by sending it events in widget coordinates. The drag
 * and the track click first get the handle's rectangle from the slider's style and aim relative to
 * it, while the wheel turn needs no handle and goes to the slider's centre.
 */
#include "tests/support/SliderInput.h"

#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

namespace windowtest {

namespace {

// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

QRect handleOf(const QSlider& slider)
{
    // QSlider::initStyleOption is protected, so the fields the style works from are copied by
    // hand.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    option.subControls = QStyle::SC_All;
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
}

}  // namespace

void dragHandleToTheEnd(QSlider& slider)
{
    const QRect handle = handleOf(slider);
    const QPoint end(slider.width() - 1, handle.center().y());
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, handle.center());
    QTest::mouseMove(&slider, QPoint((handle.center().x() + end.x()) / 2, end.y()));
    QTest::mouseMove(&slider, end);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, end);
}

void clickTrack(QSlider& slider, bool right)
{
    const QRect handle = handleOf(slider);
    // Halfway between handle and slider edge: with the handle over 40 to 50 in a width of 200,
    // right clicks at 125 and left at 20.
    const int x = right ? (handle.right() + slider.width()) / 2 : handle.left() / 2;
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, handle.center().y()));
}

void turnWheel(QSlider& slider, bool up)
{
    const QPointF at = slider.rect().center();
    QWheelEvent wheel(at, slider.mapToGlobal(at), QPoint(), QPoint(0, up ? kWheelNotch : -kWheelNotch), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider, &wheel);
}

}  // namespace windowtest
