// The calibration window on a real X server of the screen size under test: the pattern, the
// manual-mark screen in English and in Arabic with the pen marker on mark 0, and a frame of the
// done arcs. Each test checks what the screen shows and keeps it as <name>.png in SCREENSHOT_DIR.
// Run with --screen=<width>x<height>: the test starts an Xvfb of that size for itself (XvfbTestMain).
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "tests/control/CalibDlgTesting.h"
#include "tests/control/PatternCheck.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

using namespace calibtest;

namespace {

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void keep(const QImage& screen, const char* name)
{
    ASSERT_TRUE(QDir().mkpath(SCREENSHOT_DIR));
    EXPECT_TRUE(screen.save(QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name))));
}

// The pen marker picture shows on the screen over mark 0.
void expectMarkerOnMarkZero(const QImage& screen, CalibDlg& dlg)
{
    const QRect place = MarkerRect(dlg.getCornersWPtr()[0]);
    const QImage picture = QImage(":/T3Pointer/pen1").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(screen.copy(place), picture);
}

int redPixels(const QImage& image)
{
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    }
    return red;
}

// The runs of the test, one per screen size (see the CMake lines).
using Screen1280x800 = CalibDlgTest;
using Screen1920x1080 = CalibDlgTest;

void showPattern(CalibDlg& dlg, int ceiling, int rear, const char* name)
{
    dlg.ceiling = ceiling;
    dlg.rear = rear;
    dlg.changeModeToDraw(CALB_DLG_PATTERN);
    const QImage screen = grabScreen();
    expectPatternAtLayout(screen, dlg.getCornersWPtr(), ceiling, rear);
    keep(screen, name);
}

}  // namespace

TEST_F(Screen1280x800, PatternTableFront)
{
    CalibDlg dlg(nullptr, &language);
    showAuto(dlg);
    showPattern(dlg, 0, 0, "pattern_1280x800_table_front");
}

TEST_F(Screen1920x1080, PatternCeilingRear)
{
    CalibDlg dlg(nullptr, &language);
    showAuto(dlg);
    showPattern(dlg, 1, 1, "pattern_1920x1080_ceiling_rear");
}

TEST_F(Screen1280x800, ManualMarkScreenInEnglishAndArabic)
{
    const struct {
        int language;
        const char* name;
    } shots[] = {{kEnglish, "manual_1280x800_english"}, {kArabic, "manual_1280x800_arabic"}};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        language.loadLanguageData(shot.language);
        CalibDlg dlg(nullptr, &language);
        showManual(dlg);
        const QImage screen = grabScreen();
        expectMarkerOnMarkZero(screen, dlg);
        keep(screen, shot.name);
    }
}

TEST_F(Screen1280x800, DoneArcsFrame)
{
    CalibDlg dlg(nullptr, &language);
    showManual(dlg);
    dlg.setMCDoneflag(true);
    QTest::qWait(110);  // about five of the arcs' 20-ms steps: partly red
    const QImage screen = grabScreen();
    const QImage marker = screen.copy(MarkerRect(dlg.getCornersWPtr()[0]));
    EXPECT_GT(redPixels(marker), 0);
    keep(screen, "done_arcs_1280x800");
    keep(marker.scaled(marker.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation), "done_arcs_marker_x4");
}
