// Screenshots of Orlim3Setup's main window as the X server shows it, connected: in English and
// Arabic with a type-1 and a type-2 module, in German, Japanese and Persian with a type-1 module;
// written to SCREENSHOT_DIR for a person to look at. Needs an X display.
#include "setup-older/MainDlg.h"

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
    const char* firmware;
    eDeviceType type;
    eResolution stored;  // as read from the settings file
};

const Shot kShots[] = {
    {7, "english_type1", "40.07", DEVICE_TYPE_1, RESOLUTION_XGA},
    {7, "english_type2", "30.06", DEVICE_TYPE_2, RESOLUTION_NONE},
    {1, "arabic_type1", "40.07", DEVICE_TYPE_1, RESOLUTION_NONE},
    {1, "arabic_type2", "30.06", DEVICE_TYPE_2, RESOLUTION_FHD},
    {11, "german_type1", "40.07", DEVICE_TYPE_1, RESOLUTION_WXGA},
    {14, "japanese_type1", "40.07", DEVICE_TYPE_1, RESOLUTION_XGA},
    {8, "persian_type1", "40.07", DEVICE_TYPE_1, RESOLUTION_FHD},
};

}  // namespace

TEST(OlderMainDlgScreenshot, FiveLanguagesConnectedAndBothModuleTypes)
{
    // As the program sets it at start-up.
    QCoreApplication::setApplicationVersion("1.0.0.11");
    const QDir folder(QStringLiteral(SCREENSHOT_DIR));
    ASSERT_TRUE(folder.mkpath("."));

    for (const Shot& shot : kShots) {
        SCOPED_TRACE(shot.name);
        LanguageData languages;
        languages.loadLanguageData(shot.language);
        MAIN_DLG_PARAMS params{&languages};
        MainDlg window(nullptr, &params);
        window.SetResolution(shot.stored);
        window.move(0, 0);
        maindlgtest::startAsTheOwnerDoes(window);
        window.SetFWVersion(shot.firmware, shot.type);
        window.SetFWOption(0, 0, 0);
        window.changeUIState(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        const QImage image = maindlgtest::shownWindow(window);

        const QString file = folder.filePath(QStringLiteral("older_main_dlg_%1_connected.png").arg(shot.name));
        EXPECT_TRUE(image.save(file)) << file.toStdString();
    }
    LanguageData().loadLanguageData(7);
}
