// The settings file of Orlim3Setup across real starts of the program: "Resolution" 1 to 3 stands
// and any other value, or text, reads as none; both the language and the resolution are written
// at exit, on the refused path with what was read; the resolution read at start only starts the
// main window, which keeps the user's choice, and that choice is written.
#include "tests/setup/LanguageFileTexts.h"
#include "tests/setup/SetupProcess.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#ifndef OLDER_SETUP_PROBE
#error "OLDER_SETUP_PROBE must name the test build of Orlim3Setup"
#endif

using namespace setuptest;

namespace {

// A refused start ends after the 2000 ms start-up wait and the closing of the program.
const int kRefusedStartMs = 15000;
// A driven start: the start-up wait, the module's connection, the scenario and the closing.
const int kDrivenStartMs = 60000;

// The text a refused start shows: the box's title, then M2 of the older language with this code.
QString refusalIn(const char* code)
{
    const LanguageFileChecker::FileSet files = LanguageFileChecker::orlim3Files();
    const QHash<QString, QString> texts =
        resourceTexts(QStringLiteral(":/Language/l_") + QLatin1String(code), files.languageLayout, files.quotedKeys);
    return QStringLiteral("Orlim3\n") + texts.value("M2") + '\n';
}

// The value under Configuration/key in the sandbox's settings file, as text; empty when missing.
QString storedValue(const ProgramSandbox& sandbox, const char* key)
{
    QSettings file(sandbox.settingsPath(), QSettings::IniFormat);
    return file.value(QStringLiteral("Configuration/") + key).toString();
}

struct StoredSettingsCase {
    const char* name;
    const char* settings;  // the file before the start; null: no file
    const char* shown;     // the code of the language M2 shows in (the system language is German)
    const char* languageAtExit;
    const char* resolutionAtExit;
};

const StoredSettingsCase kStoredSettingsCases[] = {
    {"XGA", "[Configuration]\r\nLanguageID=14\r\nResolution=1\r\n", "JPN", "14", "1"},
    {"WXGA", "[Configuration]\r\nLanguageID=7\r\nResolution=2\r\n", "ENU", "7", "2"},
    {"1080p", "[Configuration]\r\nLanguageID=1\r\nResolution=3\r\n", "ARA", "1", "3"},
    {"none", "[Configuration]\r\nLanguageID=7\r\nResolution=0\r\n", "ENU", "7", "0"},
    {"out of range", "[Configuration]\r\nLanguageID=7\r\nResolution=5\r\n", "ENU", "7", "0"},
    {"negative", "[Configuration]\r\nLanguageID=7\r\nResolution=-1\r\n", "ENU", "7", "0"},
    {"not a number", "[Configuration]\r\nLanguageID=7\r\nResolution=WXGA\r\n", "ENU", "7", "0"},
    {"no key", "[Configuration]\r\nLanguageID=7\r\n", "ENU", "7", "0"},
    {"Hebrew is not offered", "[Configuration]\r\nLanguageID=24\r\nResolution=2\r\n", "DEU", "11", "2"},
    {"no file", nullptr, "DEU", "11", "0"},
};

}  // namespace

TEST(OlderSettingsFile, RefusedStartWritesBackTheLanguageAndTheResolutionItRead)
{
    struct Start {
        const StoredSettingsCase& c;
        ProgramSandbox sandbox;
        std::unique_ptr<LockHolder> running;
        std::unique_ptr<SetupProcess> program;
    };
    // Side by side: each start waits two seconds before it is refused.
    std::vector<std::unique_ptr<Start>> starts;
    for (const StoredSettingsCase& c : kStoredSettingsCases) {
        auto start = std::make_unique<Start>(Start{c, {}, {}, {}});
        if (c.settings != nullptr) {
            ASSERT_TRUE(start->sandbox.writeSettings(c.settings));
        }
        start->running = std::make_unique<LockHolder>(start->sandbox);
        ASSERT_TRUE(start->running->held());
        start->program =
            std::make_unique<SetupProcess>(OLDER_SETUP_PROBE, start->sandbox,
                                           QMap<QString, QString>{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}});
        starts.push_back(std::move(start));
    }
    for (const std::unique_ptr<Start>& start : starts) {
        SCOPED_TRACE(start->c.name);
        EXPECT_EQ(start->program->exitCodeWithin(kRefusedStartMs), 1) << start->program->output();
        EXPECT_EQ(readText(start->sandbox.path("boxes.txt")), refusalIn(start->c.shown));
        EXPECT_EQ(storedValue(start->sandbox, "LanguageID"), start->c.languageAtExit);
        EXPECT_EQ(storedValue(start->sandbox, "Resolution"), start->c.resolutionAtExit);
    }
}

// Run by the scenario inside the program (ProgramScenarios.cpp), on a type-1 module, which offers
// all three resolutions.
TEST(OlderSettingsFile, ResolutionChosenInTheWindowIsUsedAndWrittenWithTheLanguage)
{
    const ProgramSandbox sandbox;
    ASSERT_TRUE(sandbox.writeSettings("[Configuration]\r\nLanguageID=7\r\nResolution=2\r\n"));
    SetupProcess program(OLDER_SETUP_PROBE, sandbox,
                         {{"ORLIM3_SIMULATED_MODULE", "older"},
                          {"ORLIM3_SIMULATED_OLDER_FIRMWARE", "40.00"},
                          {"ORLIM3_TEST_SCENARIO", "Settings.*"}});
    EXPECT_EQ(program.exitCodeWithin(kDrivenStartMs), 0) << program.output();
    const QMap<QString, QString> report = readReport(sandbox.path("report.txt"));
    EXPECT_EQ(report.value("tests"), "1") << program.output();
    EXPECT_EQ(report.value("failed"), "0") << program.output();
    EXPECT_EQ(storedValue(sandbox, "LanguageID"), "7");
    EXPECT_EQ(storedValue(sandbox, "Resolution"), "3");
}
