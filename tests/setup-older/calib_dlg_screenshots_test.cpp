// Orlim3Setup's calibration window on a real X server of its own (XvfbTestMain, run with
// --screen=<width>x<height>): the disc pattern of both device types and the manual-mark screen in
// English and Arabic with the pen marker on mark 0. Each test checks what the screen shows and
// keeps it as older_<name>.png in SCREENSHOT_DIR.
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "tests/setup-older/OlderCalibDlgTesting.h"
#include "tests/setup-older/OlderPatternCheck.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#ifndef SCREENSHOT_DIR
#error "SCREENSHOT_DIR must name the folder for screenshots"
#endif

using namespace oldercalibtest;

namespace {

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void keep(const QImage& screen, const QString& name)
{
    ASSERT_TRUE(QDir().mkpath(SCREENSHOT_DIR));
    const QString path = QStringLiteral(SCREENSHOT_DIR "/older_%1.png").arg(name);
    EXPECT_TRUE(screen.save(path));
    std::printf("screenshot: %s\n", qPrintable(path));
}

using Screen1280x800 = OlderCalibDlgTest;

}  // namespace

TEST_F(Screen1280x800, DiscPatterns)
{
    const struct {
        eDeviceType type;
        int ceiling;
        const char* name;
    } shots[] = {{DEVICE_TYPE_1, 0, "pattern_type1_table"}, {DEVICE_TYPE_2, 1, "pattern_type2_ceiling"}};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        CalibDlg dlg(nullptr, &language);
        dlg.ceiling = shot.ceiling;
        showAuto(dlg, shot.type);
        dlg.changeModeToDraw(CALB_DLG_PATTERN);
        const QImage screen = grabScreen();
        expectDiscPatternAtLayout(screen, dlg.getCornersWPtr(), shot.type, shot.ceiling);
        keep(screen, QLatin1String(shot.name));
    }
}

TEST_F(Screen1280x800, ManualMarkScreenInEnglishAndArabic)
{
    const struct {
        int language;
        eDeviceType type;
        const char* name;
    } shots[] = {{kEnglish, DEVICE_TYPE_2, "manual_type2_english"}, {kArabic, DEVICE_TYPE_1, "manual_type1_arabic"}};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        language.loadLanguageData(shot.language);
        CalibDlg dlg(nullptr, &language);
        showManual(dlg, shot.type);
        const QImage screen = grabScreen();
        // The pen marker over mark 0, as far as it lies on the screen (type 1's first mark is
        // 10.5 pixels from the corner).
        const QRect place = MarkerRect(dlg.getCornersWPtr()[0]);
        const QRect shown = place.intersected(screen.rect());
        const QImage picture = QImage(":/T3Pointer/pen1").convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(screen.copy(shown), picture.copy(shown.translated(-place.topLeft())));
        keep(screen, QLatin1String(shot.name));
    }
}
