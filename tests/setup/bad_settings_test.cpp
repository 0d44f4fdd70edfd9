// Both setup programs started against settings that are no good: a FIFO where the settings file
// or the simulated module's command log belongs, a settings file of bytes that are no settings, a
// simulated-module choice outside its table. Each start says so in one line of its output, runs,
// and closes when the user closes it.
#include "tests/setup/SetupProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <vector>

#ifndef OLDER_SETUP_PROBE
#error "OLDER_SETUP_PROBE must name the test build of Orlim3Setup"
#endif

using namespace setuptest;

namespace {

// A start: the 2000 ms start-up wait, the scenario's close and the closing of the program.
const int kStartMs = 30000;

// One of the two programs: its test build and the scenario that closes it.
struct Program {
    const char* name;
    QString probe;
    const char* closing;
};

// A bad setting: how the sandbox is spoilt before the start, the environment of the start, the
// words of the one line the program says about it, and what the sandbox holds after the run.
struct BadSetting {
    const char* name;
    std::function<bool(const ProgramSandbox&)> spoil;
    QMap<QString, QString> env;
    const char* said;
    std::function<void(const ProgramSandbox&)> expectAfterwards;
};

bool makeFifo(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).path()) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool isFifo(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Bytes no settings file holds: binary, with a section that never closes.
const QByteArray kGarbage = QByteArray::fromHex("00ff13375b0a") + "[Configuration\r\nLanguage\x01ID\r\n";

// The lines of the output that hold the words.
int linesSaying(const QString& output, const char* words)
{
    int lines = 0;
    for (const QString& line : output.split('\n'))
        lines += line.contains(QLatin1String(words)) ? 1 : 0;
    return lines;
}

}  // namespace

TEST(BadSettings, EachIsSaidInOneLineAndTheProgramRuns)
{
    const Program programs[] = {
        {"Orlim3eSetup", QString(), "WholeProgram.CloseEndsTheProgram"},
        {"Orlim3Setup", QStringLiteral(OLDER_SETUP_PROBE), "OlderProgram.CloseEndsTheProgram"},
    };
    const auto settingsFifo = [](const ProgramSandbox& sandbox) { return makeFifo(sandbox.settingsPath()); };
    const auto garbage = [](const ProgramSandbox& sandbox) { return sandbox.writeSettings(kGarbage); };
    const auto logFifo = [](const ProgramSandbox& sandbox) { return makeFifo(sandbox.path("commands.log")); };
    const auto nothing = [](const ProgramSandbox&) { return true; };
    // A FIFO stays as it was; a file of garbage is written anew, with the program's settings.
    const auto settingsStillFifo = [](const ProgramSandbox& sandbox) { EXPECT_TRUE(isFifo(sandbox.settingsPath())); };
    const auto logStillFifo = [](const ProgramSandbox& sandbox) { EXPECT_TRUE(isFifo(sandbox.path("commands.log"))); };
    const auto writtenAnew = [](const ProgramSandbox& sandbox) {
        QSettings written(sandbox.settingsPath(), QSettings::IniFormat);
        EXPECT_EQ(written.status(), QSettings::NoError);
        EXPECT_EQ(written.value("Configuration/LanguageID").toString(), "7") << "English, the system's language";
    };
    const auto anything = [](const ProgramSandbox&) {};
    const BadSetting settings[] = {
        {"a FIFO as the settings file",
         settingsFifo,
         {},
         "is not a regular file; the settings keep their defaults",
         settingsStillFifo},
        {"a settings file of garbage", garbage, {}, "is not in the settings format", writtenAnew},
        {"a module choice in capitals",
         nothing,
         {{"ORLIM3_SIMULATED_MODULE", "OLDER"}},
         "is not newer, older, both",
         anything},
        {"a module choice with a blank",
         nothing,
         {{"ORLIM3_SIMULATED_MODULE", "both "}},
         "is not newer, older, both",
         anything},
        {"a FIFO as the command log",
         logFifo,
         {{"ORLIM3_SIMULATED_MODULE", "both"}},
         "writes no command log",
         logStillFifo},
    };

    struct Start {
        const Program& program;
        const BadSetting& setting;
        ProgramSandbox sandbox;
        std::unique_ptr<SetupProcess> process;
    };
    // Side by side: each start waits two seconds before its window shows.
    std::vector<std::unique_ptr<Start>> starts;
    for (const Program& program : programs) {
        for (const BadSetting& setting : settings) {
            auto start = std::make_unique<Start>(Start{program, setting, {}, {}});
            ASSERT_TRUE(setting.spoil(start->sandbox)) << setting.name;
            QMap<QString, QString> env = setting.env;
            env.insert("ORLIM3_SIMULATED_LOG", start->sandbox.path("commands.log"));
            env.insert("ORLIM3_TEST_SCENARIO", program.closing);
            start->process = program.probe.isEmpty()
                                 ? std::make_unique<SetupProcess>(start->sandbox, env)
                                 : std::make_unique<SetupProcess>(program.probe, start->sandbox, env);
            starts.push_back(std::move(start));
        }
    }
    for (const std::unique_ptr<Start>& start : starts) {
        SCOPED_TRACE(testing::Message() << start->program.name << ", " << start->setting.name);
        EXPECT_EQ(start->process->exitCodeWithin(kStartMs), 0) << start->process->output();
        const QMap<QString, QString> report = readReport(start->sandbox.path("report.txt"));
        EXPECT_EQ(report.value("failed"), "0") << start->process->output();
        const QString output = start->process->output();
        EXPECT_EQ(linesSaying(output, start->setting.said), 1) << output;
        EXPECT_EQ(linesSaying(output, "cannot write"), 0) << output;
        start->setting.expectAfterwards(start->sandbox);
    }
}
