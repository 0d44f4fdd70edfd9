// The calibration window's done arcs (read from the pen marker's pixels), marker movement, keys,
// buttons and touch filter, on the offscreen platform.
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "tests/control/CalibDlgTesting.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTouchEvent>
#include <QWindow>
#include <QtGui/qtestsupport_gui.h>

#include <cmath>
#include <memory>

using namespace calibtest;

namespace {

// Whether the ring through the picture's pixel at an angle (degrees counter-clockwise from
// 3 o'clock) shows the growing arc, the white ring, or neither.
enum class Ring { Red, White, Other };

// Turns a polar position on the ring into one pixel and classes its colour. The y term is
// subtracted because image rows grow downwards: at 90 degrees the sample lies straight above the
// centre, at 270 degrees below it.
Ring ringAt(const QImage& picture, const QRectF& ring, double degrees)
{
    const double angle = degrees * M_PI / 180.0;
    const double radius = ring.width() / 2.0;
    // The floor picks the pixel whose area holds the point, so x = 70.9 reads column 70. Rounding
    // could step off a thin ring onto its edge.
    const int x = static_cast<int>(std::floor(ring.center().x() + radius * std::cos(angle)));
    const int y = static_cast<int>(std::floor(ring.center().y() - radius * std::sin(angle)));
    const QColor c = picture.pixelColor(x, y);
    // Red and white are told apart by green and blue alone, with a wide gap between the limits. A
    // blended edge pixel such as (255, 128, 128) is neither, so it fails an expectation of either
    // colour.
    if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
        return Ring::Red;
    if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
        return Ring::White;
    return Ring::Other;
}

// The middle of each of the ten 36-degree steps of the arcs.
double stepMiddle(int step)
{
    // Step 0 gives 18 degrees and step 9 gives 342. Spans grow in multiples of 36, so an arc's end
    // always falls midway between two samples and no sample has to decide a tie.
    return 36.0 * step + 18.0;
}

// Steps the arcs by hand through the timer's slot and reads the result back from the label's
// pixmap, so each test controls the exact number of ticks instead of depending on elapsed time.
class DoneArcs : public CalibDlgTest {
protected:
    void SetUp() override
    {
        // Must come first: it sets the manual mark count, which showManual passes to setMaxCount,
        // and loads the texts that the window is given.
        CalibDlgTest::SetUp();
        dlg = std::make_unique<CalibDlg>(nullptr, &language);
        showManual(*dlg);
        label = dlg->findChild<QLabel*>("label");
        spy = std::make_unique<QSignalSpy>(dlg.get(), &CalibDlg::sigMCNextStepPointer);
    }

    // One tick of the arcs' 20-ms timer, without waiting for it.
    void tick() { QMetaObject::invokeMethod(dlg.get(), "OnTimer"); }
    // Brought to the same pixel format as rings(), because QImage's comparison treats pictures of
    // different formats as unequal even when they look the same.
    QImage marker() const { return label->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }
    // The marker as the picture resource holds it: erasing the arcs brings it back exactly.
    static QImage rings() { return QImage(":/T3Pointer/pen1").convertToFormat(QImage::Format_RGB32); }
    // Finds the timer by type alone, so it relies on the arc timer being the first QTimer among
    // the window's children. Another timer in the window would need a name to tell them apart.
    QTimer* arcTimer() const { return dlg->findChild<QTimer*>(); }

    // Each ring shows red up to span degrees and white beyond, away from the arc's square caps.
    void expectArcs(double span) const
    {
        const QImage picture = marker();
        for (const QRectF& ring : pen_marker::kRings) {
            // Arc length for one degree, r * pi / 180. At a radius of 50 pixels it is about 0.87,
            // so the 18 degrees between an arc's end and the next sample are about 15.7 pixels; on
            // a smaller ring the same cap covers a wider angle.
            const double pixelsPerDegree = ring.width() / 2.0 * M_PI / 180.0;
            for (int step = 0; step < 10; ++step) {
                const double at = stepMiddle(step);
                // The caps stick out at both ends of the arc: past span, and backwards from 0
                // degrees, which is the same place as 360. A white sample must be clear of both.
                // With span 0 no arc is drawn, so there are no caps.
                const bool clearOfCaps =
                    span == 0
                    || ((at - span) * pixelsPerDegree > kCapReach && (360.0 - at) * pixelsPerDegree > kCapReach);
                // Only samples beyond the arc can be skipped. Those within it are red with or
                // without a cap, so they are always checked.
                if (at > span && !clearOfCaps)
                    continue;
                EXPECT_EQ(ringAt(picture, ring, at), at < span ? Ring::Red : Ring::White)
                    << "ring " << ring.width() << " at " << at << " degrees, span " << span;
            }
        }
    }

    // How far an arc's square cap and its antialiased edge reach past the arc's ends, in pixels.
    static constexpr double kCapReach = pen_marker::kRingWidth / 2.0 + 1.5;

    // The spy is declared after the window and is therefore destroyed before it. The label belongs
    // to the window and is only borrowed here.
    std::unique_ptr<CalibDlg> dlg;
    QLabel* label = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

}  // namespace

TEST_F(DoneArcs, ElevenRedStepsThenTheTwelfthTickErasesAndEmitsOnce)
{
    expectArcs(0);  // the arcs run on the picture's white rings
    dlg->setMCDoneflag(true);
    ASSERT_NE(arcTimer(), nullptr);
    EXPECT_TRUE(arcTimer()->isActive());
    EXPECT_EQ(arcTimer()->interval(), 20);
    // No event loop runs between these ticks, so the active timer adds none of its own and the
    // count stays exact. After tick 1 only the sample at 18 degrees is red; from tick 10, at 360
    // degrees, all ten are, and tick 11 leaves the rings full.
    for (int t = 1; t <= 11; ++t) {
        SCOPED_TRACE(t);
        tick();
        expectArcs(36.0 * t);
        EXPECT_EQ(spy->count(), 0);
    }
    // The twelfth tick does both things: it restores the picture and reports the mark as done.
    tick();
    expectArcs(0);
    EXPECT_EQ(marker(), rings());
    EXPECT_EQ(spy->count(), 1);
}

TEST_F(DoneArcs, StartingAgainWhileTheyRunStartsFromZeroDegrees)
{
    dlg->setMCDoneflag(true);
    for (int t = 0; t < 5; ++t)
        tick();
    // The restart must reset the progress. If the five earlier ticks still counted, the signal
    // would come at the seventh tick of the second run; instead it takes a full twelve again.
    dlg->setMCDoneflag(true);
    for (int t = 0; t < 11; ++t)
        tick();
    EXPECT_EQ(spy->count(), 0);
    tick();
    EXPECT_EQ(spy->count(), 1);
}

TEST_F(DoneArcs, StoppingErasesThemAndStopsTheTimer)
{
    // Stopping without a start must be harmless, since showManual also makes this call before each
    // calibration.
    dlg->setMCDoneflag(false);  // nothing drawn yet
    expectArcs(0);
    EXPECT_FALSE(arcTimer()->isActive());

    dlg->setMCDoneflag(true);
    for (int t = 0; t < 4; ++t)
        tick();
    dlg->setMCDoneflag(false);
    expectArcs(0);
    EXPECT_EQ(marker(), rings());
    EXPECT_FALSE(arcTimer()->isActive());
    EXPECT_EQ(spy->count(), 0);
}

TEST_F(DoneArcs, AfterTheLastMarkNothingIsEmittedAndTheTimerKeepsErasing)
{
    // Marks are numbered from 0, so a count equal to the maximum, here 16, means that the last
    // mark, 15, is already done.
    dlg->setCount(MAX_CORNERS_WIDE_MC);
    dlg->setMCDoneflag(true);
    // Fifteen ticks go three past the twelfth, where the signal would otherwise come. The rings
    // must still be white then, and only setMCDoneflag(false) ends the timer.
    for (int t = 0; t < 15; ++t)
        tick();
    expectArcs(0);
    EXPECT_EQ(spy->count(), 0);
    EXPECT_TRUE(arcTimer()->isActive());
}

// The controller's handler erases the arcs and moves on: the window paints the picture again
// inside the signal, which needs the tick's own painting ended.
TEST_F(DoneArcs, TheControllersHandlerRunsOnTheRealTimer)
{
    // The spy was connected in SetUp, before this handler, so it has recorded the signal by the
    // time the handler runs. The handler runs directly inside the tick that emits.
    QObject::connect(dlg.get(), &CalibDlg::sigMCNextStepPointer, dlg.get(), [this] {
        dlg->setMCNext(true);
        dlg->setMCDoneflag(false);
        dlg->incCount();
        dlg->setMCNextAnimation();
    });
    dlg->setMCDoneflag(true);
    // Here the event loop runs and the real timer ticks. Twelve ticks of 20 ms take about 240 ms;
    // the 5 seconds are only a margin for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([this] { return spy->count() == 1; }, 5000));
    EXPECT_FALSE(arcTimer()->isActive());
    EXPECT_EQ(dlg->getCount(), 1);
    EXPECT_TRUE(dlg->getMCNext());
    expectArcs(0);
}

TEST_F(CalibDlgTest, MarkerMovesToTheNextAndThePreviousMark)
{
    CalibDlg dlg(nullptr, &language);
    showManual(dlg);
    const QLabel* label = dlg.findChild<QLabel*>("label");
    const Point2D32f* marks = dlg.getCornersWPtr();
    // The count names the mark to go to and is set before the animation starts; the start is its
    // neighbour. For {1, false, 2, 1} the count is 1 and the step is backwards, so the marker
    // starts on mark 2 and ends on mark 1.
    const struct {
        int count;
        bool next;
        int from, to;
    } moves[] = {{1, true, 0, 1}, {2, true, 1, 2}, {1, false, 2, 1}, {0, false, 1, 0}};
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << "to mark " << m.to);
        dlg.setCount(m.count);
        if (m.next)
            dlg.setMCNextAnimation();
        else
            dlg.setMCPrevAnimation();
        // Checked before any event is processed, so this is the animation's starting place,
        // already in effect when the call returns.
        EXPECT_EQ(label->geometry(), MarkerRect(marks[m.from]));
        EXPECT_TRUE(QTest::qWaitFor([&] { return label->geometry() == MarkerRect(marks[m.to]); }, 3000));
        EXPECT_TRUE(label->isVisible());
    }
}

TEST_F(CalibDlgTest, MarkerIsHiddenAfterTheLastMark)
{
    CalibDlg dlg(nullptr, &language);
    showManual(dlg);
    const QLabel* label = dlg.findChild<QLabel*>("label");
    const QRect before = label->geometry();
    dlg.setCount(MAX_CORNERS_WIDE_MC);
    dlg.setMCNextAnimation();
    EXPECT_FALSE(label->isVisible());
    // Gives an animation, had one been started by mistake, time to move the hidden marker.
    QTest::qWait(50);
    EXPECT_EQ(label->geometry(), before);
}

TEST_F(CalibDlgTest, KeysActOnlyWhileVisibleAndNeverThroughTheDialog)
{
    const struct {
        Qt::Key key;
        int cancels, stepsBack;
    } keys[] = {{Qt::Key_Escape, 1, 0}, {Qt::Key_Delete, 0, 1}, {Qt::Key_Backspace, 0, 1},
                {Qt::Key_Return, 0, 0}, {Qt::Key_Enter, 0, 0},  {Qt::Key_F3, 0, 0}};
    // A fresh window for each case, because Escape hides it and would spoil the cases that follow.
    for (const auto& k : keys) {
        for (bool visible : {true, false}) {
            SCOPED_TRACE(testing::Message() << "key " << k.key << (visible ? " visible" : " hidden"));
            CalibDlg dlg(nullptr, &language);
            showManual(dlg);  // on mark 0: stepping back is still reported
            if (!visible)
                dlg.hide();
            QSignalSpy cancelled(&dlg, &CalibDlg::sigCaliDlgWorkingDone);
            QSignalSpy back(&dlg, &CalibDlg::sigMCPrevStepPointer);
            // QDialog's own handling of Escape would reject the dialog and emit finished. A count
            // of 0 shows that the window deals with the key itself and does not pass it on.
            QSignalSpy finished(&dlg, &QDialog::finished);
            QTest::keyClick(&dlg, k.key);
            EXPECT_EQ(cancelled.count(), visible ? k.cancels : 0);
            if (cancelled.count() == 1) {
                // The argument is false for a cancelled calibration.
                EXPECT_FALSE(cancelled.first().first().toBool());
            }
            EXPECT_EQ(back.count(), visible ? k.stepsBack : 0);
            EXPECT_EQ(finished.count(), 0);
            EXPECT_EQ(dlg.isVisible(), visible && k.cancels == 0);
        }
    }
}

TEST_F(CalibDlgTest, ButtonsActLikeEscapeAndDeleteOnlyWhileVisible)
{
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible" : "hidden");
        CalibDlg dlg(nullptr, &language);
        showManual(dlg);
        if (!visible)
            dlg.hide();
        QSignalSpy cancelled(&dlg, &CalibDlg::sigCaliDlgWorkingDone);
        QSignalSpy back(&dlg, &CalibDlg::sigMCPrevStepPointer);
        // Left is clicked first because Cancel hides the window. A click from code also reaches a
        // hidden button, so the window's own check has to ignore it.
        dlg.findChild<QPushButton*>("pushButtonLeft")->click();
        EXPECT_EQ(back.count(), visible ? 1 : 0);
        EXPECT_TRUE(dlg.isVisible() == visible);
        dlg.findChild<QPushButton*>("pushButton")->click();
        EXPECT_EQ(cancelled.count(), visible ? 1 : 0);
        EXPECT_FALSE(dlg.isVisible());
    }
}

namespace {

// Tests the filter that g_bGetTouchEvent arms. The base TearDown clears that flag, so each test
// starts disarmed and sets it when needed.
class TouchFilter : public CalibDlgTest {
protected:
    void SetUp() override
    {
        CalibDlgTest::SetUp();
        dlg = std::make_unique<CalibDlg>(nullptr, &language);
        showAuto(*dlg);
        dlg->changeModeToDraw(CALB_DLG_PATTERN);
        touches = std::make_unique<QSignalSpy>(dlg.get(), &CalibDlg::sigTouchEvent);
    }

    // Delivers touch points at screen positions the way the platform does.
    void touch(const QList<QEventPoint>& points)
    {
        // Enters through Qt's window system interface, so the touch passes Qt's normal delivery,
        // including the making of mouse events from touches nobody accepted.
        qt_handleTouchEvent(dlg->windowHandle(), touchScreen(), points);
        QCoreApplication::processEvents();
    }
    // Hands an event to the window's filter as the event loop would.
    bool filtered(QEvent& event) { return static_cast<QObject&>(*dlg).eventFilter(dlg.get(), &event); }

    static QEventPoint point(int id, QEventPoint::State state, QPointF global)
    {
        // The same position serves as window and screen position, which is only right while the
        // window's corner is at (0, 0).
        return QEventPoint(id, state, global, global);
    }

    // One touch screen for the whole run: devices stay registered with the application.
    static QPointingDevice* touchScreen()
    {
        static QPointingDevice* device = QTest::createTouchDevice();
        return device;
    }
    std::unique_ptr<CalibDlg> dlg;
    std::unique_ptr<QSignalSpy> touches;
};

}  // namespace

TEST_F(TouchFilter, AReleasedPointIsReportedInWholeScreenPixelsAndDisarms)
{
    ASSERT_EQ(dlg->geometry().topLeft(), QPoint(0, 0));
    g_bGetTouchEvent = true;
    touch({point(1, QEventPoint::Pressed, QPointF(12.9, 40.2))});
    touch({point(1, QEventPoint::Released, QPointF(12.9, 40.2))});
    ASSERT_EQ(touches->count(), 1);
    // The fraction is cut off, not rounded: 12.9 becomes 12, not 13.
    EXPECT_EQ(touches->first().at(0).toInt(), 12);
    EXPECT_EQ(touches->first().at(1).toInt(), 40);
    // One report uses up the arming; the next touch is ignored until the flag is set again.
    EXPECT_FALSE(g_bGetTouchEvent);
}

TEST_F(TouchFilter, TwoReleasedPointsAreBothReported)
{
    g_bGetTouchEvent = true;
    touch({point(1, QEventPoint::Pressed, QPointF(100, 200)), point(2, QEventPoint::Pressed, QPointF(300, 400))});
    // Both releases arrive in one event, so disarming must not cut off the second point.
    touch({point(1, QEventPoint::Released, QPointF(100, 200)), point(2, QEventPoint::Released, QPointF(300, 400))});
    ASSERT_EQ(touches->count(), 2);
    EXPECT_EQ(touches->at(0), (QList<QVariant>{100, 200}));
    EXPECT_EQ(touches->at(1), (QList<QVariant>{300, 400}));
    EXPECT_FALSE(g_bGetTouchEvent);
}

TEST_F(TouchFilter, WhileArmedEveryTouchIsConsumedAndNoMouseEventIsMadeOfIt)
{
    // Installed last, so it sees the window's events before the window's own filter.
    struct MouseCounter : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Counts presses without taking the event, so the window's filter still sees it.
            presses += e->type() == QEvent::MouseButtonPress;
            return false;
        }
    } mice;
    dlg->installEventFilter(&mice);
    g_bGetTouchEvent = true;
    touch({point(1, QEventPoint::Pressed, QPointF(50, 60))});
    touch({point(1, QEventPoint::Updated, QPointF(52, 61))});
    // Neither the press nor the move reports a position or disarms; both are consumed while the
    // filter waits for the release.
    EXPECT_EQ(touches->count(), 0);
    EXPECT_TRUE(g_bGetTouchEvent);
    touch({point(1, QEventPoint::Released, QPointF(52, 61))});
    EXPECT_EQ(touches->count(), 1);
    EXPECT_EQ(mice.presses, 0);
    dlg->removeEventFilter(&mice);
}

TEST_F(TouchFilter, ATouchEndWithoutAReleasedPointIsConsumedSilently)
{
    g_bGetTouchEvent = true;
    // Built by hand, because a touch normally ends with a released point. The filter must consume
    // the event yet stay armed for a real release.
    QTouchEvent end(QEvent::TouchEnd, touchScreen(), Qt::NoModifier,
                    {point(1, QEventPoint::Stationary, QPointF(5, 5))});
    EXPECT_TRUE(filtered(end));
    EXPECT_TRUE(end.isAccepted());
    EXPECT_EQ(touches->count(), 0);
    EXPECT_TRUE(g_bGetTouchEvent);
}

TEST_F(TouchFilter, NotArmedOrNotATouchPassesThrough)
{
    // The flag is still false here, so even a released point passes on unreported.
    QTouchEvent end(QEvent::TouchEnd, touchScreen(), Qt::NoModifier, {point(1, QEventPoint::Released, QPointF(5, 5))});
    EXPECT_FALSE(filtered(end));
    touch({point(1, QEventPoint::Pressed, QPointF(70, 80))});
    touch({point(1, QEventPoint::Released, QPointF(70, 80))});
    EXPECT_EQ(touches->count(), 0);

    g_bGetTouchEvent = true;
    QEvent key(QEvent::KeyPress);
    EXPECT_FALSE(filtered(key));
    EXPECT_TRUE(g_bGetTouchEvent);
}
