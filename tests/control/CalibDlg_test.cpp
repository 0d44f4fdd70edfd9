// The calibration window's set-up, layouts, screens and synchronous show and repaint, read back
// from what the window painted. Runs on the offscreen platform with a 1280 x 800 screen, and with a
// 1920 x 1080 screen left of a 1280 x 1024 primary screen.
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/control/CalibrationScreens.h"
#include "simulator/ImageSceneSource.h"
#include "simulator/ScreenSceneSource.h"
#include "tests/control/CalibDlgTesting.h"
#include "tests/control/PatternCheck.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <opencv2/core.hpp>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace calibtest;

namespace {

// Marker rectangle of mark 0 in the auto and the manual layout, by screen size.
struct ScreenCase {
    // The marker is 113 pixels square and centred on its mark, so it starts 56 pixels left of and
    // above it: a corner at (14, 14) means mark 0 at (70, 70), and (49, 49) means (105, 105).
    QSize size;
    QRect autoMark0, manualMark0;
};
// The sizes the leftmost screen can have in these runs. Running on another screen size needs a new
// row with its expected rectangles.
const ScreenCase kScreens[] = {
    {QSize(1280, 800), QRect(14, 14, 113, 113), QRect(14, 14, 113, 113)},
    {QSize(1920, 1080), QRect(49, 49, 113, 113), QRect(49, 49, 113, 113)},
};

// Chooses the row by the leftmost screen, the one the window covers. For an unknown size it
// records a failure and still returns a row, so the caller has a valid reference and the test ends
// as failed.
const ScreenCase& screenCase()
{
    const QSize size = leftmostScreen().size();
    for (const ScreenCase& c : kScreens) {
        if (c.size == size)
            return c;
    }
    ADD_FAILURE() << "no expectations for a " << size.width() << "x" << size.height() << " screen";
    return kScreens[0];
}

// Records the window's paints: how many, and which of them painted the pattern.
class PaintLog : public ProbedCalibDlg {
public:
    using ProbedCalibDlg::ProbedCalibDlg;
    // What happened, in order. Tests may add entries of their own to place a call's return among
    // the paints.
    std::vector<std::string> events;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ProbedCalibDlg::paintEvent(event);
        // Logged after the base class has painted, so a paint that draws the pattern appears as
        // "pattern" followed by "paint", while a black or white one is "paint" alone.
        events.push_back("paint");
    }
    void paintPattern(QPainter& painter) override
    {
        ProbedCalibDlg::paintPattern(painter);
        events.push_back("pattern");
    }
};

}  // namespace

TEST_F(CalibDlgTest, FormFlagsAndStartState)
{
    CalibDlg dlg(nullptr, &language);
    EXPECT_EQ(dlg.objectName(), "CalibDlg");
    EXPECT_EQ(dlg.windowTitle(), "Dialog");
    EXPECT_EQ(static_cast<int>(dlg.windowFlags()), 0x41803);
    EXPECT_TRUE(dlg.testAttribute(Qt::WA_AcceptTouchEvents));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.ceiling, 0);
    EXPECT_EQ(dlg.rear, 0);
    EXPECT_EQ(dlg.lens, LENS_NONE);
    EXPECT_EQ(dlg.tableMode, 0);
    EXPECT_EQ(dlg.getCount(), 0);
    EXPECT_FALSE(dlg.getMCNext());
    // Every entry of the array must be zero before a layout, not just those of the marks in use.
    for (int k = 0; k < kMaxMarks; ++k)
        EXPECT_EQ(dlg.getCornersWPtr()[k], Point2D32f(0, 0)) << k;

    // The label becomes the pen marker over mark 0, (0, 0) until a layout.
    const QLabel* label = dlg.findChild<QLabel*>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_EQ(label->pixmap().size(), QSize(113, 113));
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    // Centred on (0, 0), the rectangle runs from -56 to 56 in both directions.
    EXPECT_EQ(label->geometry(), QRect(-56, -56, 113, 113));
    // The window itself is still hidden, so isVisible would be false; isVisibleTo asks whether the
    // label would show along with the window.
    EXPECT_TRUE(label->isVisibleTo(&dlg));

    const struct {
        const char* name;
        QRect geometry;
        const char* text;
    } buttons[] = {{"pushButton", QRect(140, 30, 91, 31), "Cancel"}, {"pushButtonLeft", QRect(40, 30, 91, 31), "Left"}};
    for (const auto& b : buttons) {
        const QPushButton* button = dlg.findChild<QPushButton*>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->geometry(), b.geometry);
        EXPECT_EQ(button->text(), b.text);
        EXPECT_EQ(button->font().family(), "Tahoma");
        EXPECT_EQ(button->font().pointSize(), 10);
    }
}

TEST_F(CalibDlgTest, SetUpCoversTheLeftmostScreenWithABlankCursorUntilHidden)
{
    CalibDlg dlg(nullptr, &language);
    // The set-up alone must place and size the window; neither a layout nor a show has happened
    // yet.
    dlg.InitialSetupParams(CALB_DLG_BLACK);
    const QRect screen = leftmostScreen();
    EXPECT_EQ(dlg.geometry(), screen);
    int w = 0, h = 0;
    dlg.getWindowSize(&w, &h);
    EXPECT_EQ(QSize(w, h), screen.size());
    // The same flags as after construction: the set-up must leave them alone.
    EXPECT_EQ(static_cast<int>(dlg.windowFlags()), 0x41803);
    EXPECT_FALSE(dlg.findChild<QPushButton*>("pushButton")->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.findChild<QPushButton*>("pushButtonLeft")->isVisibleTo(&dlg));

    dlg.calDlgShow();
    EXPECT_TRUE(dlg.isVisible());
    // Checked again after the show, which must not move or resize the window.
    EXPECT_EQ(dlg.geometry(), screen);
    EXPECT_EQ(dlg.cursor().shape(), Qt::BlankCursor);
    dlg.hide();
    // The cursor goes back to an arrow on every way out, tested for both hide and close, so the
    // blank one lasts only as long as the calibration screen.
    EXPECT_EQ(dlg.cursor().shape(), Qt::ArrowCursor);
    // Closing only hides; the window lives on for the next calibration.
    dlg.calDlgShow();
    // A true result means that the close was accepted; the object is still used on the next line.
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CalibDlgTest, LayoutsAreTheSharedLayoutsWithTheMarkerOnMarkZero)
{
    const ScreenCase& screen = screenCase();
    CalibDlg dlg(nullptr, &language);
    const QLabel* label = dlg.findChild<QLabel*>("label");
    Point2D32f expected[kMaxMarks];

    dlg.InitialSetupParams(CALB_DLG_BLACK);
    dlg.InitialACalibration();
    // Computes the reference with the shared layout function for the same screen size, so this
    // test checks that the window uses that layout, not the layout's own numbers.
    InitialCalibration(screen.size.width(), screen.size.height(), true, expected);
    // Compares the whole array, including entries beyond the 20 auto or 16 manual marks.
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), dlg.getCornersWPtr()));
    EXPECT_FALSE(label->isVisibleTo(&dlg));
    // The auto layout keeps the label hidden, so the rectangle is computed from mark 0 instead of
    // being read from the label.
    EXPECT_EQ(MarkerRect(dlg.getCornersWPtr()[0]), screen.autoMark0);

    dlg.InitialSetupParams(CALB_DLG_MANUAL);
    dlg.InitialMCalibration();
    InitialCalibration(screen.size.width(), screen.size.height(), false, expected);
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), dlg.getCornersWPtr()));
    EXPECT_TRUE(label->isVisibleTo(&dlg));
    EXPECT_EQ(label->geometry(), screen.manualMark0);

    dlg.InitialSetupParams(CALB_DLG_MANUAL);
    dlg.InitialSCalibration();
    InitialCalibration(screen.size.width(), screen.size.height(), true, expected);
    // Reorders the auto layout in place, so the expected array must be filled afresh just before.
    TuningOrder(expected);
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), dlg.getCornersWPtr()));
    EXPECT_TRUE(label->isVisibleTo(&dlg));
    // The marker stands where the auto layout has mark 0, so the reordering leaves the first mark
    // in its place.
    EXPECT_EQ(label->geometry(), screen.autoMark0);
    EXPECT_FALSE(dlg.findChild<QPushButton*>("pushButton")->isVisibleTo(&dlg));
}

TEST_F(CalibDlgTest, BlackAndWhiteFillEveryPixel)
{
    ProbedCalibDlg dlg(nullptr, &language);
    showAuto(dlg);
    // The black screen is already set by showAuto; this reads back the picture that stands before
    // any change of mode.
    QImage painted = paintedWindow(dlg);
    EXPECT_EQ(painted.size(), leftmostScreen().size());
    EXPECT_EQ(pixelsOtherThan(painted, Qt::black), 0);

    dlg.changeModeToDraw(CALB_DLG_WHITE);
    painted = paintedWindow(dlg);
    EXPECT_EQ(pixelsOtherThan(painted, Qt::white), 0);
}

TEST_F(CalibDlgTest, PatternShowsEachMarkAtItsLayoutPositionForEveryMounting)
{
    CalibDlg dlg(nullptr, &language);
    showAuto(dlg);
    for (int ceiling : {0, 1}) {
        for (int rear : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "ceiling " << ceiling << " rear " << rear);
            // Ceiling and rear are plain fields and cause no repaint when set. They must be set
            // before the mode change, whose paint uses them.
            dlg.ceiling = ceiling;
            dlg.rear = rear;
            dlg.changeModeToDraw(CALB_DLG_PATTERN);
            // The marks' layout is made once, in showAuto, and serves all four mountings; the two
            // flags tell the check which one was painted.
            expectPatternAtLayout(paintedWindow(dlg), dlg.getCornersWPtr(), ceiling, rear);
        }
    }
}

// The simulated module's camera looks at the leftmost screen: it must see what the window shows.
TEST_F(CalibDlgTest, TheSimulatedCameraSeesThePattern)
{
    CalibDlg dlg(nullptr, &language);
    showAuto(dlg);
    dlg.changeModeToDraw(CALB_DLG_PATTERN);
    const cv::Mat scene = simulator::ScreenSceneSource().scene();
    const cv::Mat window = simulator::ImageSceneSource::greyCopy(paintedWindow(dlg));
    // Comparing matrices of different sizes would make OpenCV throw, so a mismatch must end the
    // test here.
    ASSERT_EQ(scene.size(), window.size());
    EXPECT_EQ(cv::countNonZero(scene != window), 0);
}

// In every language: the background, and the three texts whole inside their box, centred, in
// the language's direction.
TEST_F(CalibDlgTest, ManualMarkScreenShowsTheBackgroundAndTheThreeTextsWholeCentredByLanguage)
{
    // Ids count from 0, while loadLanguageData takes the saved number, which is one higher. The
    // texts are loaded before the window is made.
    for (int id = 0; id < LANG_COUNT; ++id) {
        const bool rightToLeft = isRightToLeft(id);
        language.loadLanguageData(id + 1);
        SCOPED_TRACE(testing::Message() << "language " << id + 1);
        CalibDlg dlg(nullptr, &language);
        showManual(dlg);
        const QImage painted = paintedWindow(dlg);
        const int w = painted.width();
        const int h = painted.height();
        const QRect marker = dlg.findChild<QLabel*>("label")->geometry();

        // The background, scaled to the window, wherever neither the marker nor the text is.
        const QImage background = QImage(":/T3Pointer/irpen")
                                      .scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                      .convertToFormat(QImage::Format_RGB32);
        // Guards against a missing picture resource, without which the pixel comparison below
        // would have no reference.
        ASSERT_FALSE(background.isNull());
        // A full-width band that takes in the text: at a height of 800 it covers rows 300 to 599,
        // at 1080 rows 440 to 739.
        const QRect textBand(0, h / 2 - 100, w, 300);
        // The match must be exact, so the window has to scale its background the same way as the
        // reference does, without smoothing.
        int differ = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!marker.contains(x, y) && !textBand.contains(x, y) && painted.pixel(x, y) != background.pixel(x, y))
                    ++differ;
            }
        }
        EXPECT_EQ(differ, 0);

        // The text: three lines of ink with empty lines between them, centred in the text box and
        // clear of its edges, where the box would cut off what does not fit.
        const windowtest::LightInk ink = windowtest::lightInk(painted, textBand, dlg.fontMetrics().lineSpacing() / 2);
        EXPECT_EQ(ink.lines, 3);
        const QRect box = ManualTextRect(w, h, 1.0);
        // A few pixels of tolerance, because the ink's bounds depend on the shapes of the first
        // and last letters and not on the layout alone.
        EXPECT_NEAR(ink.box.center().x(), box.center().x(), 4.0);
        EXPECT_NEAR(ink.box.center().y(), box.center().y(), 4.0);
        // Strictly inside: ink that touches an edge of the box could be text cut off there.
        EXPECT_GT(ink.box.left(), box.left());
        EXPECT_LT(ink.box.right(), box.right());
        EXPECT_GT(ink.box.top(), box.top());
        EXPECT_LT(ink.box.bottom(), box.bottom());

        // Laid out in the language's direction: the same texts in the other direction look otherwise.
        const QStringList texts = {language.getCalibrationStr(0), language.getCalibrationStr(1),
                                   language.getCalibrationStr(3)};
        // Draws the texts in both directions and expects exactly one match. For Arabic the
        // left-to-right reference must differ and the right-to-left one must be equal. This also
        // fails if the direction has no effect on the picture.
        for (bool referenceRightToLeft : {false, true}) {
            QImage reference(w, h, QImage::Format_RGB32);
            QPainter painter(&reference);
            // The window's own font, since any other would give different letters and no reference
            // could match.
            painter.setFont(dlg.font());
            OnDrawManualMarkScreen(painter, w, h, background, texts, referenceRightToLeft, 1.0);
            painter.end();
            EXPECT_EQ(painted.copy(textBand) == reference.copy(textBand), referenceRightToLeft == rightToLeft)
                << (referenceRightToLeft ? "right to left" : "left to right");
        }
    }
}

TEST_F(CalibDlgTest, ManualMarkScreenAfterTheLastMarkDrawsNothingOfItsOwn)
{
    CalibDlg dlg(nullptr, &language);
    showManual(dlg);
    // One past the last mark, as marks count from 0. The repaint that follows keeps the manual
    // mode, so only the count has changed.
    dlg.setCount(MAX_CORNERS_WIDE_MC);
    dlg.changeModeToDraw(CALB_DLG_REPAINT);
    const QRect marker = dlg.findChild<QLabel*>("label")->geometry();
    // The marker is a child widget that paints itself, so its rectangle is left out. All the rest
    // must show the plain window colour, with neither background nor texts.
    EXPECT_EQ(pixelsOtherThan(paintedWindow(dlg), dlg.palette().color(QPalette::Window), marker), 0);
}

TEST_F(CalibDlgTest, AModeOutsideTheFourPaintsNothingAndStillEndsTheWait)
{
    ProbedCalibDlg dlg(nullptr, &language);
    // The cast yields a value that is none of the modes, to reach the paint's path for an unknown
    // one.
    dlg.InitialSetupParams(static_cast<eCALB_DLG_MODE>(7));
    dlg.InitialACalibration();
    dlg.calDlgShow();
    // The paint event must clear the pending state even when it draws nothing; otherwise the show
    // would wait until its passes run out.
    EXPECT_FALSE(dlg.isPaintPending());
    EXPECT_EQ(pixelsOtherThan(paintedWindow(dlg), dlg.palette().color(QPalette::Window)), 0);
}

TEST_F(CalibDlgTest, ShowAndModeChangesReturnAfterTheirPaint)
{
    PaintLog dlg(nullptr, &language);
    dlg.InitialSetupParams(CALB_DLG_BLACK);
    dlg.InitialACalibration();
    dlg.calDlgShow();
    EXPECT_FALSE(dlg.events.empty());
    EXPECT_FALSE(dlg.isPaintPending());
    EXPECT_FALSE(dlg.isBusy());

    // The order matters: the repaint comes last and directly after the pattern, so the check after
    // the loop can tell whether it drew the pattern again.
    for (eCALB_DLG_MODE mode : {CALB_DLG_WHITE, CALB_DLG_PATTERN, CALB_DLG_REPAINT}) {
        SCOPED_TRACE(mode);
        // Cleared in each round, so an earlier paint cannot stand in for a missing one. After the
        // loop the log holds the repaint's events only.
        dlg.events.clear();
        dlg.changeModeToDraw(mode);
        EXPECT_FALSE(dlg.events.empty());
        EXPECT_FALSE(dlg.isPaintPending());
        EXPECT_FALSE(dlg.isBusy());
    }
    // The repaint keeps the mode: the pattern again.
    EXPECT_NE(std::find(dlg.events.begin(), dlg.events.end(), "pattern"), dlg.events.end());
}

TEST_F(CalibDlgTest, WaitsEndAfterThirtyOnePassesWhenNoPaintComes)
{
    ProbedCalibDlg dlg(nullptr, &language);
    dlg.InitialSetupParams(CALB_DLG_BLACK);
    QElapsedTimer clock;
    clock.start();
    dlg.changeModeToDraw(CALB_DLG_WHITE);  // hidden: nothing paints
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 31);  // 31 passes of at least 1 ms
    // A generous upper limit: the wait must give up by itself, but a loaded machine may stretch
    // each pass.
    EXPECT_LT(elapsed, 3000);
    // The request stays pending because nothing was painted, yet the window is no longer busy, so
    // a later request is not held up.
    EXPECT_TRUE(dlg.isPaintPending());
    EXPECT_FALSE(dlg.isBusy());
}

// A module answer handled during the show's wait asks for the pattern: the black screen is painted
// first, and the second request returns only after its own paint.
TEST_F(CalibDlgTest, ASecondRequestFromASlotDuringAWaitWaitsForTheFirst)
{
    PaintLog dlg(nullptr, &language);
    dlg.InitialSetupParams(CALB_DLG_BLACK);
    dlg.InitialACalibration();
    // The timer has no delay but needs the event loop, so it first fires inside calDlgShow's wait.
    // The second request therefore begins while the first is still under way.
    QTimer::singleShot(0, &dlg, [&dlg] {
        dlg.changeModeToDraw(CALB_DLG_PATTERN);
        dlg.events.push_back("second returned");
    });
    dlg.calDlgShow();
    EXPECT_FALSE(dlg.isBusy());

    const std::vector<std::string>& events = dlg.events;
    // The shortest correct log has four entries: "paint" for black, "pattern" and "paint" for the
    // second request, then "second returned". Extra paints by the platform are allowed.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "paint");  // black, before the mode changed
    const auto pattern = std::find(events.begin(), events.end(), "pattern");
    const auto returned = std::find(events.begin(), events.end(), "second returned");
    // If the pattern was never painted, its search gives the end of the log, which is not before
    // anything, and this fails.
    EXPECT_LT(pattern, returned);
    // Needed as well: had the second request never returned, its search would give the end, and
    // the order check above would pass.
    EXPECT_NE(returned, events.end());
}
