// Screenshots of the main window as the X server shows it, in English, Japanese and Arabic,
// connected and not, written to SCREENSHOT_DIR for a person to look at. Needs an X display.
#include "setup/MainDlg.h"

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
    bool connected;
};

const Shot kShots[] = {
    {7, "english", false},  {7, "english", true}, {14, "japanese", false},
    {14, "japanese", true}, {1, "arabic", false}, {1, "arabic", true},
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

TEST(MainDlgScreenshot, EnglishJapaneseArabicConnectedAndNot)
{
    // As the program sets it at start-up.
    QCoreApplication::setApplicationVersion("1.0.1.5");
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
        window.move(0, 0);
        window.show();
        window.activateWindow();
        window.setCondition();
        window.initialDlg();
        if (shot.connected) {
            window.SetFWVersion("51.12");
            window.SetFWOption(0, 0, 0, 3);
            window.changeUIState(true);
        }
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

        const QString file = folder.filePath(
            QStringLiteral("main_dlg_%1_%2.png").arg(shot.name, shot.connected ? "connected" : "not_connected"));
        EXPECT_TRUE(image.save(file)) << file.toStdString();
    }
    LanguageData().loadLanguageData(7);
}
