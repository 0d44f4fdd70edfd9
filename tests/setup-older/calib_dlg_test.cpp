// Orlim3Setup's calibration window on the offscreen platform: its form, its layouts by device type,
// the disc pattern and the manual-mark screen read back from the painted window. Runs with a
// 1280 x 800 screen, and with a 1920 x 1080 screen left of a 1280 x 1024 primary screen.
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/control/CalibrationScreens.h"
#include "T3SetupCtrl/link/LanguageSet.h"
#include "setup-older/marks/CalibrationMarks.h"
#include "tests/setup-older/OlderCalibDlgTesting.h"
#include "tests/setup-older/OlderPatternCheck.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <iterator>

using namespace oldercalibtest;

namespace {

// One mark of a layout as the window holds it after its set-up on the screen of that size.
struct LayoutCase {
    // Selects the rows to run: a row whose size differs from the screen under test is skipped.
    QSize screen;
    eDeviceType type;
    bool autoLayout;
    int marks;  // entries laid out; the rest of the 25 stay (0, 0)
    // Index into the window's mark array. The auto layouts count across the rows, the manual ones
    // down the columns.
    int entry;
    float x, y;
};

// The values follow from an even pitch between the outer marks. Type 1 manual on 1280 x 800 has
// five marks a column: (789.5 - 10.5) / 4 = 194.75, so entry 1 is at y = 10.5 + 194.75 = 205.25.
// On 1920 x 1080 entry 5 starts the second column: 10.5 + 1899 / 4 = 485.25. Type 2 manual has
// four a column: 70.33 + 659 / 3 = 290.
const LayoutCase kLayouts[] = {
    {QSize(1280, 800), DEVICE_TYPE_1, true, 20, 0, 70.333336f, 70.333336f},
    {QSize(1280, 800), DEVICE_TYPE_1, true, 20, 2, 640, 70.333336f},  // the middle column
    {QSize(1280, 800), DEVICE_TYPE_1, true, 20, 18, 829.66669f, 729.33331f},
    {QSize(1280, 800), DEVICE_TYPE_1, false, 25, 1, 10.5f, 205.25f},
    {QSize(1280, 800), DEVICE_TYPE_1, false, 25, 24, 1269.5f, 789.5f},
    {QSize(1280, 800), DEVICE_TYPE_2, true, 16, 1, 450, 70.333336f},
    {QSize(1280, 800), DEVICE_TYPE_2, false, 16, 1, 70.333336f, 290},
    {QSize(1280, 800), DEVICE_NONE, true, 0, 0, 0, 0},
    {QSize(1280, 800), DEVICE_NONE, false, 0, 0, 0, 0},
    {QSize(1920, 1080), DEVICE_TYPE_1, false, 25, 5, 485.25f, 10.5f},
    {QSize(1920, 1080), DEVICE_TYPE_1, false, 25, 24, 1909.5f, 1069.5f},
    {QSize(1920, 1080), DEVICE_TYPE_1, true, 20, 1, 675, 105.333336f},
    {QSize(1920, 1080), DEVICE_TYPE_2, false, 16, 1, 105.333336f, 395},
};

// Counts the entries in use by taking (0, 0) as unused, so it works only while no layout puts a
// real mark in the very corner. It reads kMaxMarks entries whatever the device type.
int laidOut(const Point2D32f* marks)
{
    return static_cast<int>(
        std::count_if(marks, marks + kMaxMarks, [](const Point2D32f& m) { return m != Point2D32f(0, 0); }));
}

}  // namespace

// Checks a window that was only constructed, before any device type or screen is set up, so the
// mark array must still be all zero.
TEST_F(OlderCalibDlgTest, FormHasOneLabelAndNoTouchInput)
{
    CalibDlg dlg(nullptr, &language);
    EXPECT_EQ(dlg.objectName(), "CalibDlg");
    EXPECT_EQ(dlg.windowTitle(), "Dialog");
    // Comparing the whole value makes any added or dropped window flag fail here.
    EXPECT_EQ(static_cast<int>(dlg.windowFlags()), 0x41803);
    EXPECT_FALSE(dlg.testAttribute(Qt::WA_AcceptTouchEvents));
    EXPECT_TRUE(dlg.findChildren<QPushButton*>().isEmpty());
    EXPECT_EQ(dlg.ceiling, 0);
    EXPECT_EQ(dlg.rear, 0);
    EXPECT_EQ(dlg.getCount(), 0);
    EXPECT_FALSE(dlg.getMCNext());
    EXPECT_EQ(laidOut(dlg.getCornersWPtr()), 0);

    const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
    // Must stop the test on failure, since front() on an empty list is invalid.
    ASSERT_EQ(labels.size(), 1);
    const QLabel* label = labels.front();
    EXPECT_EQ(label->objectName(), "label");
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_EQ(label->pixmap().size(), QSize(113, 113));
    // The marks are still (0, 0) and the marker's middle pixel stands there: -56 + 56 = 0.
    EXPECT_EQ(label->geometry(), QRect(-56, -56, 113, 113));
}

// With two screens the window has to take the left one although the other is primary. The
// geometry, the size it reports and the cursor are checked while it is shown, then the cursor
// again after closing.
TEST_F(OlderCalibDlgTest, SetUpCoversTheLeftOfTheFirstTwoScreensWithABlankCursorUntilHidden)
{
    CalibDlg dlg(nullptr, &language);
    showAuto(dlg, DEVICE_TYPE_1);
    const QRect screen = windowScreen();
    EXPECT_EQ(screen.topLeft(), QPoint(0, 0));
    EXPECT_EQ(dlg.geometry(), screen);
    int w = 0, h = 0;
    dlg.getWindowSize(&w, &h);
    EXPECT_EQ(QSize(w, h), screen.size());
    EXPECT_EQ(dlg.cursor().shape(), Qt::BlankCursor);
    // Closing has to bring the arrow back, or the pointer would stay invisible over this window.
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(OlderCalibDlgTest, LayoutsFollowTheDeviceType)
{
    const QSize screen = windowScreen().size();
    int cases = 0;
    for (const LayoutCase& c : kLayouts) {
        if (c.screen != screen)
            continue;
        ++cases;
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.autoLayout ? " auto" : " manual") << ", entry "
                                        << c.entry);
        // A new window for each row, so that marks left by a longer layout cannot be counted in a
        // shorter one.
        CalibDlg dlg(nullptr, &language);
        const QLabel* label = dlg.findChild<QLabel*>("label");
        if (c.autoLayout)
            showAuto(dlg, c.type);
        else
            showManual(dlg, c.type);
        const Point2D32f* marks = dlg.getCornersWPtr();
        EXPECT_EQ(laidOut(marks), c.marks);
        EXPECT_FLOAT_EQ(marks[c.entry].x, c.x);
        EXPECT_FLOAT_EQ(marks[c.entry].y, c.y);
        Point2D32f expected[kMaxMarks];
        // The table pins one entry per row. This compares all the entries, exactly, with the
        // layout function called directly for the same screen, kind and type.
        older::InitialCalibration(screen.width(), screen.height(), c.autoLayout, c.type, expected);
        EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), marks));
        // The pen marker: hidden for the auto screens, over mark 0 once the manual screen is up.
        EXPECT_EQ(label->isVisible(), !c.autoLayout);
        // Without a device type mark 0 is (0, 0), and the marker is then expected around the
        // window's corner.
        if (!c.autoLayout) {
            EXPECT_EQ(label->geometry(), MarkerRect(marks[0]));
        }
    }
    // Keeps a run on a screen size without rows from passing with nothing checked.
    EXPECT_GT(cases, 0) << "no layouts for a " << screen.width() << "x" << screen.height() << " screen";
}

TEST_F(OlderCalibDlgTest, PatternIsDiscsOnlyForEveryMountingAndRearProjectionLeavesItAlone)
{
    for (eDeviceType type : {DEVICE_TYPE_1, DEVICE_TYPE_2}) {
        CalibDlg dlg(nullptr, &language);
        showAuto(dlg, type);
        for (int ceiling : {0, 1}) {
            // Holds the picture for rear 0, which the loop paints first, to compare with rear 1 at
            // the same ceiling value.
            QImage front;
            for (int rear : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " ceiling " << ceiling << " rear " << rear);
                dlg.ceiling = ceiling;
                dlg.rear = rear;
                // Asked for after both members are set, so that the picture belongs to this pair
                // of values.
                dlg.changeModeToDraw(CALB_DLG_PATTERN);
                const QImage painted = paintedWindow(dlg);
                expectDiscPatternAtLayout(painted, dlg.getCornersWPtr(), type, ceiling);
                if (rear == 0)
                    front = painted;
                else
                    EXPECT_EQ(painted, front);
            }
        }
    }
}

// Without a device type no marks are laid out, so there are no discs to draw on the white ground.
TEST_F(OlderCalibDlgTest, WithoutADeviceTypeThePatternIsPlainWhite)
{
    CalibDlg dlg(nullptr, &language);
    showAuto(dlg, DEVICE_NONE);
    dlg.changeModeToDraw(CALB_DLG_PATTERN);
    EXPECT_EQ(pixelsOtherThan(paintedWindow(dlg), Qt::white), 0);
}

TEST_F(OlderCalibDlgTest, BlackAndWhiteFillEveryPixel)
{
    CalibDlg dlg(nullptr, &language);
    showAuto(dlg, DEVICE_TYPE_2);
    // No mode is chosen here after the set-up, so black is what showAuto leaves on the window.
    EXPECT_EQ(pixelsOtherThan(paintedWindow(dlg), Qt::black), 0);
    dlg.changeModeToDraw(CALB_DLG_WHITE);
    EXPECT_EQ(pixelsOtherThan(paintedWindow(dlg), Qt::white), 0);
}

// In every language: the background, the two instruction texts below the middle line, whole
// inside their box and in the language's direction, and the pen marker over mark 0.
TEST_F(OlderCalibDlgTest, ManualMarkScreenShowsTwoTextsWholeInTheLanguagesDirection)
{
    // The older set has no Hebrew.
    for (int id = 0; id < programLanguageSet().languageCount; ++id) {
        // The LANG_ constants count from 0, while loadLanguageData takes the saved number, one
        // higher.
        const bool rightToLeft = id == LANG_ARA || id == LANG_FAR;
        SCOPED_TRACE(testing::Message() << "language " << id + 1);
        language.loadLanguageData(id + 1);
        CalibDlg dlg(nullptr, &language);
        showManual(dlg, DEVICE_TYPE_2);
        const QImage painted = paintedWindow(dlg);
        const int w = painted.width();
        const int h = painted.height();
        const QRect marker = dlg.findChild<QLabel*>("label")->geometry();
        EXPECT_EQ(marker, MarkerRect(dlg.getCornersWPtr()[0]));

        // Scaled without smoothing and without keeping the proportions. Another scaling mode would
        // give other pixels and fail the exact comparison below.
        const QImage background = QImage(":/T3Pointer/irpen")
                                      .scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                      .convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(background.isNull());
        QImage reference(w, h, QImage::Format_RGB32);
        QPainter painter(&reference);
        // A new painter does not have the dialog's font, and another font would move the text.
        painter.setFont(dlg.font());
        OnDrawManualMarkScreen(painter, w, h, background,
                               {language.getCalibrationStr(0), language.getCalibrationStr(1)}, rightToLeft, 1.0);
        // The painter has to let go of the image before its pixels are written directly.
        painter.end();
        const QImage picture = QImage(":/T3Pointer/pen1").convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The marker is a child widget and lies over the painted screen, so its pixels
                // replace the reference's last.
                if (marker.contains(x, y))
                    reference.setPixel(x, y, picture.pixel(x - marker.x(), y - marker.y()));
            }
        }
        EXPECT_EQ(painted, reference);

        // Two lines of ink with an empty line between them, clear of the text box's edges, where
        // the box would cut off what does not fit.
        const windowtest::LightInk ink =
            windowtest::lightInk(painted, QRect(0, h / 2 - 100, w, 300), dlg.fontMetrics().lineSpacing() / 2, marker);
        // The strip searched is 300 rows high from 100 above the middle: rows 300 to 599 in an
        // 800-pixel window.
        EXPECT_EQ(ink.lines, 2);
        const QRect box = ManualTextRect(w, h, 1.0);
        EXPECT_GT(ink.box.left(), box.left());
        EXPECT_LT(ink.box.right(), box.right());
        EXPECT_GT(ink.box.top(), box.top());
        EXPECT_LT(ink.box.bottom(), box.bottom());
    }
}
