// Orlim3Setup's calibration window's keys (F3, F4, F5, Escape; no stepping back), the end of the
// manual stage, and where its done arcs run, read from the pen marker's pixels. Offscreen platform.
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/control/CalibrationScreens.h"
#include "tests/setup-older/OlderCalibDlgTesting.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace oldercalibtest;

namespace {

class OlderCalibDlgInput : public OlderCalibDlgTest {
protected:
    void SetUp() override
    {
        OlderCalibDlgTest::SetUp();
        dlg = std::make_unique<CalibDlg>(nullptr, &language);
        showManual(*dlg, DEVICE_TYPE_1);  // 25 marks
        label = dlg->findChild<QLabel*>("label");
        next = std::make_unique<QSignalSpy>(dlg.get(), &CalibDlg::sigMCNextStepPointer);
        cancelled = std::make_unique<QSignalSpy>(dlg.get(), &CalibDlg::sigCaliDlgWorkingDone);
    }

    // One tick of the arcs' 20-ms timer, without waiting for it.
    void tick() { QMetaObject::invokeMethod(dlg.get(), "OnTimer"); }
    QTimer* arcTimer() const { return dlg->findChild<QTimer*>(); }
    QRect markerAt(int mark) const { return MarkerRect(dlg->getCornersWPtr()[mark]); }
    bool markerSettlesAt(int mark) const
    {
        return QTest::qWaitFor([&] { return label->geometry() == markerAt(mark); }, 3000);
    }

    std::unique_ptr<CalibDlg> dlg;
    QLabel* label = nullptr;
    std::unique_ptr<QSignalSpy> next;
    std::unique_ptr<QSignalSpy> cancelled;
};

}  // namespace

TEST_F(OlderCalibDlgInput, F3AcceptsTheMarkAndMovesTheMarkerOn)
{
    dlg->setMCDoneflag(true);  // arcs running, as after the module's done report
    QTest::keyClick(dlg.get(), Qt::Key_F3);
    EXPECT_EQ(dlg->getCount(), 1);
    EXPECT_TRUE(dlg->getMCNext());
    EXPECT_FALSE(arcTimer()->isActive());
    EXPECT_EQ(label->geometry(), markerAt(0));
    EXPECT_TRUE(markerSettlesAt(1));
    EXPECT_EQ(next->count(), 0) << "the window does not ask the controller for the next mark";
}

TEST_F(OlderCalibDlgInput, F4StartsTheArcsAndF5StopsThem)
{
    QTest::keyClick(dlg.get(), Qt::Key_F4);
    EXPECT_TRUE(arcTimer()->isActive());
    QTest::keyClick(dlg.get(), Qt::Key_F5);
    EXPECT_FALSE(arcTimer()->isActive());
    EXPECT_EQ(label->pixmap().toImage(), QPixmap(":/T3Pointer/pen1").toImage()) << "the arcs are erased";
    EXPECT_EQ(dlg->getCount(), 0);
}

TEST_F(OlderCalibDlgInput, NoKeyStepsBackAndOnlyEscapeLeaves)
{
    dlg->setCount(3);
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        QTest::keyClick(dlg.get(), key);
        EXPECT_EQ(dlg->getCount(), 3);
        EXPECT_TRUE(dlg->isVisible());
    }
    EXPECT_EQ(cancelled->count(), 0);

    QSignalSpy finished(dlg.get(), &QDialog::finished);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    ASSERT_EQ(cancelled->count(), 1);
    EXPECT_FALSE(cancelled->first().first().toBool());
    EXPECT_EQ(finished.count(), 0) << "never closed through QDialog";
}

TEST_F(OlderCalibDlgInput, KeysWhileHiddenDoNothing)
{
    dlg->hide();
    for (Qt::Key key : {Qt::Key_F3, Qt::Key_F4, Qt::Key_Escape})
        QTest::keyClick(dlg.get(), key);
    EXPECT_EQ(dlg->getCount(), 0);
    EXPECT_FALSE(dlg->getMCNext());
    EXPECT_FALSE(arcTimer()->isActive());
    EXPECT_EQ(cancelled->count(), 0);
}

// With 25 marks there is no entry after the last one: accepting it hides the marker where it is,
// and F3 after it does nothing.
TEST_F(OlderCalibDlgInput, AfterTheLastMarkTheMarkerGoesAndF3DoesNothing)
{
    const int last = MAX_CORNERS_WIDE_MC - 1;
    dlg->setCount(last);
    dlg->changeModeToDraw(CALB_DLG_REPAINT);
    QTest::keyClick(dlg.get(), Qt::Key_F3);
    EXPECT_EQ(dlg->getCount(), MAX_CORNERS_WIDE_MC);
    EXPECT_FALSE(label->isVisible());
    const QRect left = label->geometry();
    QTest::qWait(50);
    EXPECT_EQ(label->geometry(), left) << "no movement after the last mark";

    dlg->setMCNext(false);
    QTest::keyClick(dlg.get(), Qt::Key_F3);
    EXPECT_EQ(dlg->getCount(), MAX_CORNERS_WIDE_MC);
    EXPECT_FALSE(dlg->getMCNext());

    // The manual-mark screen draws nothing of its own any more.
    dlg->changeModeToDraw(CALB_DLG_REPAINT);
    const QImage painted = paintedWindow(*dlg);
    const QRgb ground = dlg->palette().color(QPalette::Window).rgb();
    int other = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x)
            other += painted.pixel(x, y) != ground;
    }
    EXPECT_EQ(other, 0);
}

namespace {

// The middle of the red pixels of a marker picture, in picture pixels.
QPointF redMiddle(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QPointF sum;
    int red = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                sum += QPointF(x + 0.5, y + 0.5);
                ++red;
            }
        }
    }
    EXPECT_GT(red, 0);
    return red > 0 ? sum / red : QPointF();
}

}  // namespace

// After ten ticks the arcs are full red circles; they lie one pixel right of the picture's rings,
// where Orlim3eSetup's window draws the same ten steps.
TEST_F(OlderCalibDlgInput, DoneArcsRunOnePixelRightOfTheRings)
{
    QTest::keyClick(dlg.get(), Qt::Key_F4);
    for (int t = 0; t < 10; ++t)
        tick();
    QPixmap onTheRings(":/T3Pointer/pen1");
    for (int t = 1; t <= 10; ++t)
        OnDrawDoneArcs(onTheRings, pen_marker::kRings, 36 * t, Qt::red);
    const QPointF shift = redMiddle(label->pixmap().toImage()) - redMiddle(onTheRings.toImage());
    EXPECT_NEAR(shift.x(), 1.0, 0.1);
    EXPECT_NEAR(shift.y(), 0.0, 0.1);
}

TEST_F(OlderCalibDlgInput, TheTwelfthTickAsksForTheNextMarkUntilTheLastIsDone)
{
    for (int count : {0, MAX_CORNERS_WIDE_MC - 1, MAX_CORNERS_WIDE_MC}) {
        SCOPED_TRACE(count);
        next->clear();
        dlg->setCount(count);
        dlg->setMCDoneflag(true);
        for (int t = 0; t < 11; ++t)
            tick();
        EXPECT_EQ(next->count(), 0);
        tick();
        EXPECT_EQ(next->count(), count < MAX_CORNERS_WIDE_MC ? 1 : 0);
        dlg->setMCDoneflag(false);
    }
}
