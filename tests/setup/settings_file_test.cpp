// The settings file of Orlim3eSetup across real starts of the program: the stored language is
// loaded before the single-instance test (message M2 shows in it) and written back at exit, on
// the refused path too; a language chosen in the window is in effect at the next start; a
// settings folder that cannot be written leaves the program running.
#include "tests/setup/LanguageFileTexts.h"
#include "tests/setup/SetupProcess.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace setuptest;

namespace {

// A refused start ends after the 2000 ms start-up wait and the closing of the program.
const int kRefusedStartMs = 15000;
// A driven start: the start-up wait, the module's connection, the scenario and the closing.
const int kDrivenStartMs = 30000;

// The text a refused start shows: the box's title, then M2 in the language with this code.
QString refusalIn(const char* code)
{
    return QStringLiteral("Orlim3\n") + languageTexts(QLatin1String(code)).value("M2") + '\n';
}

// The value under Configuration/key in the sandbox's settings file, as text; empty when missing.
QString storedValue(const ProgramSandbox& sandbox, const char* key)
{
    QSettings file(sandbox.settingsPath(), QSettings::IniFormat);
    return file.value(QStringLiteral("Configuration/") + key).toString();
}

QMap<QString, QString> systemLanguage(const char* locale)
{
    return {{"LANG", locale}, {"LC_ALL", locale}};
}

// A driven start of the program in the sandbox: the scenario's cases ran and passed, and the
// program ended with 0.
void expectScenarioPassed(const ProgramSandbox& sandbox, const QMap<QString, QString>& env)
{
    QFile::remove(sandbox.path("report.txt"));
    SetupProcess program(sandbox, env);
    EXPECT_EQ(program.exitCodeWithin(kDrivenStartMs), 0) << program.output();
    const QMap<QString, QString> report = readReport(sandbox.path("report.txt"));
    EXPECT_EQ(report.value("tests"), "1") << program.output();
    EXPECT_EQ(report.value("failed"), "0") << program.output();
}

QMap<QString, QString> choosingInTheWindow(const char* code)
{
    return {{"ORLIM3_SIMULATED_MODULE", "newer"},
            {"ORLIM3_TEST_SCENARIO", "Language.ChosenInTheWindow"},
            {"ORLIM3_TEST_LANGUAGE", code}};
}

struct StoredLanguageCase {
    const char* name;
    const char* settings;  // the file before the start; null: no file
    const char* locale;    // the system language
    const char* shown;     // the code of the language M2 shows in
    const char* storedAtExit;
};

const StoredLanguageCase kStoredLanguageCases[] = {
    {"Hebrew", "[Configuration]\r\nLanguageID=24\r\n", "en_US.UTF-8", "HEB", "24"},
    {"number 0", "[Configuration]\r\nLanguageID=0\r\n", "ja_JP.UTF-8", "JPN", "14"},
    {"number 25", "[Configuration]\r\nLanguageID=25\r\n", "ja_JP.UTF-8", "JPN", "14"},
    {"no key", "[Configuration]\r\nResolution=2\r\n", "ja_JP.UTF-8", "JPN", "14"},
    {"not a number", "[Configuration]\r\nLanguageID=Hebrew\r\n", "ja_JP.UTF-8", "JPN", "14"},
    {"no file", nullptr, "de_DE.UTF-8", "DEU", "11"},
};

}  // namespace

TEST(SettingsFile, RefusedStartShowsTheStoredOrSystemLanguageAndStoresItAtExit)
{
    struct Start {
        const StoredLanguageCase& c;
        ProgramSandbox sandbox;
        std::unique_ptr<LockHolder> running;
        std::unique_ptr<SetupProcess> program;
    };
    // Side by side: each start waits two seconds before it is refused.
    std::vector<std::unique_ptr<Start>> starts;
    for (const StoredLanguageCase& c : kStoredLanguageCases) {
        auto start = std::make_unique<Start>(Start{c, {}, {}, {}});
        if (c.settings != nullptr) {
            ASSERT_TRUE(start->sandbox.writeSettings(c.settings));
        }
        start->running = std::make_unique<LockHolder>(start->sandbox);
        ASSERT_TRUE(start->running->held());
        start->program = std::make_unique<SetupProcess>(start->sandbox, systemLanguage(c.locale));
        starts.push_back(std::move(start));
    }
    for (const std::unique_ptr<Start>& start : starts) {
        SCOPED_TRACE(start->c.name);
        EXPECT_EQ(start->program->exitCodeWithin(kRefusedStartMs), 1) << start->program->output();
        EXPECT_EQ(readText(start->sandbox.path("boxes.txt")), refusalIn(start->c.shown));
        EXPECT_EQ(storedValue(start->sandbox, "LanguageID"), start->c.storedAtExit);
    }
    EXPECT_EQ(storedValue(starts[3]->sandbox, "Resolution"), "2") << "a key the program does not write stays";
}

TEST(SettingsFile, LanguageChosenInTheWindowIsInEffectAtTheNextStartAlsoWhenItIsRefused)
{
    const ProgramSandbox sandbox;
    expectScenarioPassed(sandbox, choosingInTheWindow("JPN"));
    EXPECT_EQ(storedValue(sandbox, "LanguageID"), "14");

    {
        const LockHolder running(sandbox);
        ASSERT_TRUE(running.held());
        SetupProcess refused(sandbox);
        EXPECT_EQ(refused.exitCodeWithin(kRefusedStartMs), 1) << refused.output();
        EXPECT_EQ(readText(sandbox.path("boxes.txt")), refusalIn("JPN"));
        EXPECT_EQ(storedValue(sandbox, "LanguageID"), "14");
    }

    expectScenarioPassed(sandbox,
                         {{"ORLIM3_TEST_SCENARIO", "Language.InEffectAtStart"}, {"ORLIM3_TEST_LANGUAGE", "JPN"}});
}

TEST(SettingsFile, FolderThatCannotBeWrittenLeavesTheProgramRunning)
{
    const ProgramSandbox sandbox;
    // A file where the settings folder belongs: not even root can write the settings there.
    QFile blocker(sandbox.configFolder() + "/Orlim3");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QFile::remove(sandbox.path("report.txt"));
    SetupProcess program(sandbox, choosingInTheWindow("JPN"));
    EXPECT_EQ(program.exitCodeWithin(kDrivenStartMs), 0) << program.output();
    const QMap<QString, QString> report = readReport(sandbox.path("report.txt"));
    EXPECT_EQ(report.value("failed"), "0") << program.output();
    EXPECT_EQ(report.value("closed-by-driver"), QString()) << program.output();
    EXPECT_TRUE(program.output().contains("cannot write the settings file")) << program.output();
}
