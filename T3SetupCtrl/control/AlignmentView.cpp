/*
 * Runs the shared life of an alignment view: opening sizes the window, places the widgets and
 * sends the kept brightness step; closing stores the step again. Slider changes and releases both
 * end in valueAlignmentGain, which looks up the codes and emits them to the owner. The OK button
 * and Esc only hide the window and signal; displaying stays set until closeView runs, so frames
 * are tested against visibility as well.
 */
#include "T3SetupCtrl/control/AlignmentView.h"

#include "T3SetupCtrl/control/AlignmentLayout.h"
#include "T3SetupCtrl/control/KeyboardFocus.h"
#include "T3SetupCtrl/link/T2Utils.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLCDNumber>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

namespace {

// Wait at the end of every opening, in ms, before the owner shows the view.
constexpr int kOpeningWaitMs = 500;
// Style of the guide lines.
const char* const kGuideStyle = "background-color: rgb(255, 0, 0);";

}  // namespace

AlignmentView::AlignmentView(QWidget* parent, const unsigned short* gains, const unsigned int* exposures)
    : QDialog(parent)
    , m_gains(gains)
    , m_exposures(exposures)
{
}

void AlignmentView::bindForm(const Widgets& bound)
{
    widgets = bound;
    connect(widgets.gain, &QSlider::valueChanged, widgets.gainNumber, qOverload<int>(&QLCDNumber::display));
    connect(widgets.gain, &QSlider::sliderReleased, this, &AlignmentView::valueAlignmentGain);
    connect(widgets.gain, &QSlider::valueChanged, this, &AlignmentView::gainStepChanged);
    // valueChanged comes only with a change, so the starting value has to be shown by hand.
    widgets.gainNumber->display(widgets.gain->value());
}

unsigned short AlignmentView::getGainValue(int step) const
{
    return step >= 0 && step < kSteps ? m_gains[step] : 0;
}

unsigned int AlignmentView::getExposureValue(int step) const
{
    return m_exposures != nullptr && step >= 0 && step < kSteps ? m_exposures[step] : 0;
}

void AlignmentView::initDlg(int step)
{
    // A new value sends its codes by itself; the same step is sent again here.
    const int before = widgets.gain->value();
    widgets.gain->setValue(step);
    // Compares the value the slider took, not the step asked for: from 9, a call with 12 leaves it
    // at 9, no valueChanged comes, and the codes go out here.
    if (widgets.gain->value() == before)
        valueAlignmentGain();
}

void AlignmentView::gainStepChanged()
{
    // In a drag from 2 to 5 the number display follows each step, but only the release sends
    // codes, those of step 5.
    if (!widgets.gain->isSliderDown())
        valueAlignmentGain();
}

void AlignmentView::valueAlignmentGain()
{
    const int step = widgets.gain->value();
    emit sigCamParamSendWait(getGainValue(step), getExposureValue(step));
}

void AlignmentView::updateAlignmentImage(const QImage& image)
{
    if (displaying && isVisible())
        widgets.image->setPixmap(QPixmap::fromImage(image));
}

void AlignmentView::on_pushButton_clicked()
{
    if (isVisible())
        hide();
    emit sigStopAlignmentDisplay();
}

int AlignmentView::scaled(int v) const
{
    return static_cast<int>(v * dpiRatio);
}

void AlignmentView::openFullScreen()
{
    QRect screens[2];
    T2Utils::getWindowRect(screens);
    dpiRatio = T2Utils::getDpiRatio(&screens[0]);
    openFullScreen(screens[0]);
}

void AlignmentView::openFullScreen(const QRect& screen)
{
    displaying = true;
    // Qt hides a visible widget when its window flags change, so the view needs a show() after
    // this.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    // QRect::right() is left + width - 1, so a screen from 0 to 1919 needs the + 1 to give 1920.
    viewWidth = screen.right() - screen.left() + 1;
    viewHeight = screen.bottom() - screen.top() + 1;
    setGeometry(screen);
}

void AlignmentView::layOutSharedWidgets(const PanelInset& inset)
{
    const AlignmentLayout layout = alignmentLayout(viewWidth, viewHeight, dpiRatio);
    widgets.image->setGeometry(layout.image);
    widgets.ok->setGeometry(layout.okButton);
    widgets.touch->setGeometry(layout.touchBox);
    widgets.touch->hide();
    widgets.touch->setChecked(false);
    widgets.panel->setGeometry(layout.panel);

    const QPoint origin = layout.panel.topLeft();
    // Only the inset is scaled; the origin is already in screen pixels. An inset of (15, 30) at
    // ratio 1 under a panel at (1285, 360) gives (1300, 390).
    const auto place = [&](QWidget* widget, const QRect& r) {
        widget->setGeometry(origin.x() + scaled(r.x()), origin.y() + scaled(r.y()), scaled(r.width()),
                            scaled(r.height()));
    };
    place(widgets.brightness, inset.brightness);
    place(widgets.gain, inset.gain);
    place(widgets.gainNumber, inset.gainNumber);

    const QRect guides[4] = {layout.guideTopMin, layout.guideTopMax, layout.guideLeftMin, layout.guideRightMin};
    for (int i = 0; i < 4; ++i) {
        widgets.guides[i]->setGeometry(guides[i]);
        widgets.guides[i]->setStyleSheet(kGuideStyle);
        widgets.guides[i]->hide();
    }
    widgets.mode->hide();
}

void AlignmentView::finishOpening()
{
    // The codes must go out before the wait, which then gives them time to be handled before the
    // view is shown.
    initDlg(gainStep);
    T2Utils::mSleep(kOpeningWaitMs);
}

void AlignmentView::closeView()
{
    displaying = false;
    // Reads the slider itself, so a step set through initDlg while the view was open is kept as
    // well.
    gainStep = widgets.gain->value();
    hide();
}

void AlignmentView::keyPressEvent(QKeyEvent* event)
{
    // Only these two keys, only while the view is up; nothing goes on to QDialog, so neither
    // Esc nor Return closes the dialog behind the owner's back.
    if (!isVisible())
        return;
    if (event->key() == Qt::Key_F11) {
        // Cycles 1, 2, 0 from the initial 0; closing does not reset it, so the next opening
        // carries on from the last mode.
        bin = (bin + 1) % 3;
        emit sigSetBin(bin);
    } else if (event->key() == Qt::Key_Escape) {
        hide();
        emit sigStopAlignmentDisplay();
    }
}

void AlignmentView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    takeKeyboard(*this);
}

void AlignmentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Painted on the dialog itself, so child widgets such as the image and the panel appear on top
    // of the marks.
    paintAlignmentMarks(painter, viewWidth, viewHeight, dpiRatio);
}
