// Screenshots of the main window as the X server shows it, in English, Japanese, German and the
// three right-to-left languages, connected and not, written to SCREENSHOT_DIR for a person to look
// at. Needs an X display.
#include "setup/MainDlg.h"

#include "T3SetupCtrl/link/LanguageData.h"
#include "tests/setup/MainDlgTesting.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Shot {
    int language;  // saved language number, id + 1
    const char* name;
    bool connected;
};

const Shot kShots[] = {
    {7, "english", false}, {7, "english", true}, {14, "japanese", false}, {14, "japanese", true},
    {11, "german", false}, {11, "german", true}, {1, "arabic", false},    {1, "arabic", true},
    {8, "persian", false}, {8, "persian", true}, {24, "hebrew", false},   {24, "hebrew", true},
};

}  // namespace

TEST(MainDlgScreenshot, SixLanguagesConnectedAndNot)
{
    // As the program sets it at start-up.
    QCoreApplication::setApplicationVersion("1.0.1.5");
    const QDir folder(QStringLiteral(SCREENSHOT_DIR));
    ASSERT_TRUE(folder.mkpath("."));

    for (const Shot& shot : kShots) {
        SCOPED_TRACE(shot.name);
        LanguageData languages;
        languages.loadLanguageData(shot.language);
        MAIN_DLG_PARAMS params{&languages};
        MainDlg window(nullptr, &params);
        window.move(0, 0);
        maindlgtest::startAsTheOwnerDoes(window);
        if (shot.connected) {
            window.SetFWVersion("51.12");
            window.SetFWOption(0, 0, 0, 3);
            window.changeUIState(true);
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        const QImage image = maindlgtest::shownWindow(window);

        const QString file = folder.filePath(
            QStringLiteral("main_dlg_%1_%2.png").arg(shot.name, shot.connected ? "connected" : "not_connected"));
        EXPECT_TRUE(image.save(file)) << file.toStdString();
    }
    LanguageData().loadLanguageData(7);
}
