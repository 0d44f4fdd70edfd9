// Screenshots of Orlim3Setup's main window as the X server shows it, connected, in English and
// Arabic, with a type-1 and a type-2 module, written to SCREENSHOT_DIR for a person to look at.
// Needs an X display.
#include "setup-older/MainDlg.h"

#include "T3SetupCtrl/link/LanguageData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Shot {
    int language;  // saved language number, id + 1
    const char* name;
    const char* firmware;
    eDeviceType type;
    eResolution stored;  // as read from the settings file
};

const Shot kShots[] = {
    {7, "english_type1", "40.07", DEVICE_TYPE_1, RESOLUTION_XGA},
    {7, "english_type2", "30.06", DEVICE_TYPE_2, RESOLUTION_NONE},
    {1, "arabic_type1", "40.07", DEVICE_TYPE_1, RESOLUTION_NONE},
    {1, "arabic_type2", "30.06", DEVICE_TYPE_2, RESOLUTION_FHD},
};

// How long the X server may take to show the first paint, in ms.
const int kPaintedWithinMs = 3000;

// The banner's place on screen: inside the label's 1-pixel frame, the 558 x 81 picture centred
// on the 79 rows left, so its first row is cut.
const QRect kBannerOnScreen(1, 1, 558, 79);
const QRect kBannerShown(0, 1, 558, 79);

QImage grab(const QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(OlderMainDlgScreenshot, EnglishAndArabicConnectedToBothModuleTypes)
{
    // As the program sets it at start-up.
    QCoreApplication::setApplicationVersion("1.0.0.11");
    const QDir folder(QStringLiteral(SCREENSHOT_DIR));
    ASSERT_TRUE(folder.mkpath("."));
    const QImage banner = QPixmap(":/T3Pointer/vis").toImage().convertToFormat(QImage::Format_RGB32).copy(kBannerShown);
    ASSERT_FALSE(banner.isNull());

    for (const Shot& shot : kShots) {
        SCOPED_TRACE(shot.name);
        LanguageData languages;
        languages.loadLanguageData(shot.language);
        MAIN_DLG_PARAMS params{&languages};
        MainDlg window(nullptr, &params);
        window.SetResolution(shot.stored);
        window.move(0, 0);
        window.show();
        window.activateWindow();
        window.setCondition();
        window.initialDlg();
        window.SetFWVersion(shot.firmware, shot.type);
        window.SetFWOption(0, 0, 0);
        window.changeUIState(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // Grab until the X server shows the banner, which is painted with the rest of the window.
        QImage image = grab(window);
        QElapsedTimer waited;
        waited.start();
        while (image.copy(kBannerOnScreen) != banner && waited.elapsed() < kPaintedWithinMs) {
            QTest::qWait(50);
            image = grab(window);
        }
        EXPECT_EQ(image.size(), QSize(560, 710));
        EXPECT_EQ(image.copy(kBannerOnScreen), banner);

        const QString file = folder.filePath(QStringLiteral("older_main_dlg_%1_connected.png").arg(shot.name));
        EXPECT_TRUE(image.save(file)) << file.toStdString();
    }
    LanguageData().loadLanguageData(7);
}
