// Orlim3Setup whole, started as its own process on an X server of its own against the simulated
// older module and driven as a user would (ProgramScenarios.cpp): from its start to its close;
// Auto with a module that computes the calibration itself and with one that leaves it to the
// host; a second start refused while the first program calibrates, without a single report of
// its own to the module; and screenshots of the main window in English and Arabic, connected, for
// a person to look at.
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "simulator/CalibrationSettings.h"
#include "simulator/PlugFile.h"
#include "tests/control/XvfbDisplay.h"
#include "tests/older-engine/OlderViews.h"
#include "tests/setup/SetupProcess.h"
#include "tests/support/CameraText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#ifndef SCREENSHOT_DIR
#error "SCREENSHOT_DIR must name the folder for screenshots"
#endif
#ifndef OLDER_SETUP_PROBE
#error "OLDER_SETUP_PROBE must name the test build of Orlim3Setup"
#endif

using namespace setuptest;
using calibtest::XvfbDisplay;

namespace {

const int kScreenWidth = 1280;
const int kScreenHeight = 800;
// Longest run of a driven program: start-up, the calibrations and the closing; generous for
// sanitizer builds.
const int kWholeProgramMs = 300000;
// A refused start ends after the 2000 ms wait and its message box.
const int kRefusedStartMs = 15000;

QMap<QString, QString> olderProgramOn(const XvfbDisplay& display, const ProgramSandbox& sandbox, const char* firmware,
                                      const char* scenario)
{
    return {{"QT_QPA_PLATFORM", "xcb"},
            {"DISPLAY", QString::fromStdString(display.name())},
            {"ORLIM3_SIMULATED_MODULE", "older"},
            {"ORLIM3_SIMULATED_OLDER_FIRMWARE", firmware},
            {"ORLIM3_SIMULATED_STATE", sandbox.path("state.json")},
            {"ORLIM3_SIMULATED_LOG", sandbox.path("commands.log")},
            {"ORLIM3_TEST_SCENARIO", scenario}};
}

void expectScenarioPassed(const ProgramSandbox& sandbox, SetupProcess& program, int ms, int minimumCases)
{
    EXPECT_EQ(program.exitCodeWithin(ms), 0) << program.output();
    const QMap<QString, QString> report = readReport(sandbox.path("report.txt"));
    EXPECT_GE(report.value("tests").toInt(), minimumCases) << program.output();
    EXPECT_EQ(report.value("failed"), "0") << program.output();
    EXPECT_EQ(report.value("closed-by-driver"), QString()) << "the scenario did not close the program";
    for (const QString& line : program.output().split('\n')) {
        if (line.contains("against the truth"))
            std::printf("%s\n", qPrintable(line));
    }
}

// The process ids in the simulated module's command log, one per line's first word.
QSet<QString> loggingProcesses(const ProgramSandbox& sandbox)
{
    QSet<QString> pids;
    for (const QString& line : readText(sandbox.path("commands.log")).split('\n', Qt::SkipEmptyParts))
        pids.insert(line.section(' ', 0, 0));
    return pids;
}

// A real older module's camera on a table before a WXGA projector that shows the whole screen.
QString tableCamera()
{
    return QString::fromStdString(testsupport::cameraText(older_views::tableView(kScreenWidth, kScreenHeight).params()));
}

// One start of the program on a screen of its own without a window manager: the module's
// firmware, the scenario with its cases (at least that many) and the binnings it sends (F11 in the
// alignment view), more settings, the resolution the scenario chooses (ORLIM3_TEST_RESOLUTION,
// WXGA by default) as the settings file keeps it, and whether it gets a plug file that the scenario
// writes when asked.
struct ProgramStart {
    const char* firmware;
    const char* scenario;
    int cases;
    int binnings = 0;
    QMap<QString, QString> extra = {};
    int screenWidth = kScreenWidth;
    int screenHeight = kScreenHeight;
    const char* storedResolution = "Resolution=2";
    bool withPlugFile = false;
};

// The starts side by side; each program ends with 0, the module tracking again, and the settings
// file holds the resolution the scenario chose.
void expectProgramsRun(const std::vector<ProgramStart>& starts)
{
    struct Running {
        std::unique_ptr<XvfbDisplay> display;
        ProgramSandbox sandbox;
        std::unique_ptr<SetupProcess> program;
    };
    std::vector<std::unique_ptr<Running>> running;
    for (const ProgramStart& start : starts) {
        auto run = std::make_unique<Running>();
        run->display = std::make_unique<XvfbDisplay>(start.screenWidth, start.screenHeight);
        ASSERT_FALSE(run->display->name().empty());
        QMap<QString, QString> env = olderProgramOn(*run->display, run->sandbox, start.firmware, start.scenario);
        env.insert(start.extra);
        if (start.withPlugFile)
            env.insert(simulator::kPlugFileVariable, run->sandbox.path("plug"));
        run->program = std::make_unique<SetupProcess>(OLDER_SETUP_PROBE, run->sandbox, env);
        running.push_back(std::move(run));
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        const ProgramSandbox& sandbox = running[i]->sandbox;
        SCOPED_TRACE(testing::Message() << starts[i].firmware << " on " << starts[i].screenWidth << "x"
                                        << starts[i].screenHeight << " " << starts[i].extra.keys().join(' '));
        expectScenarioPassed(sandbox, *running[i]->program, kWholeProgramMs, starts[i].cases);
        EXPECT_EQ(loggedReports(sandbox.path("commands.log"), CMD_SET_MONO_BIN), starts[i].binnings);
        const QJsonObject stored =
            readModuleState(sandbox.path("state.json"), "older").value("storedByHost").toObject();
        EXPECT_EQ(stored.value("trackingRunning"), QJsonValue(true)) << "the module tracks again once the program ended";
        EXPECT_GT(stored.value("setupAlives").toInt(), 0) << "the keep-alive";
        EXPECT_TRUE(sandbox.settings().contains(starts[i].storedResolution)) << sandbox.settings().toStdString();
    }
}

}  // namespace

// Firmware 30.05: device type 2, whose manual run takes 16 marks.
TEST(OlderSetupProgram, RunsAgainstTheModuleFromItsStartToItsClose)
{
    expectProgramsRun({{"30.05", "OlderProgram.*", 7, 3}});
}

// Firmware 40.00: device type 1, which offers XGA too and whose manual run takes 25 marks.
TEST(OlderSetupProgram, RunsAgainstATypeOneModuleFromItsStartToItsClose)
{
    expectProgramsRun({{"40.00", "OlderProgram.*", 7, 3}});
}

TEST(OlderSetupProgram, AutoWithAModuleThatCalibratesItself)
{
    expectProgramsRun({{"40.00", "OlderAuto.*", 1}});
}

// Out of the box, the module's camera has its own standard view of the projector the user chose;
// and a module whose lens and mounting differ from the standard.
TEST(OlderSetupProgram, AutoWithAModuleThatLeavesTheCalibrationToTheHost)
{
    expectProgramsRun({
        {"30.07", "OlderAuto.*", 1},
        {"30.07", "OlderAuto.*", 1, 0, {{"ORLIM3_TEST_RESOLUTION", "FHD"}}, 1920, 1080, "Resolution=3"},
        {"30.07", "OlderAuto.*", 1, 0, {{simulator::kCameraVariable, tableCamera()}}},
    });
}

// Firmware 30.05: the module calibrates itself, and its manual run takes 16 marks.
TEST(OlderSetupProgram, AShortUnplugDuringTheManualMarksReleasesTheModuleAndAutoWorksAfterwards)
{
    ProgramStart start{"30.05", "ShortUnplug.*", 1};
    start.withPlugFile = true;
    expectProgramsRun({start});
}

TEST(OlderSetupProgram, ASecondStartIsRefusedWithoutTouchingTheModuleWhileTheFirstCalibrates)
{
    const XvfbDisplay display(kScreenWidth, kScreenHeight);
    ASSERT_FALSE(display.name().empty());
    const ProgramSandbox sandbox;
    // Type 2 (30.05): the first program's manual run of 16 marks is long enough to start a second.
    QMap<QString, QString> env = olderProgramOn(display, sandbox, "30.05", "SecondStart.*");
    env.insert("ORLIM3_TEST_SECOND_ENDED", sandbox.path("second-ended"));
    SetupProcess first(OLDER_SETUP_PROBE, sandbox, env);
    QElapsedTimer waited;
    waited.start();
    while (readReport(sandbox.path("report.txt")).value("calibrating") != "1" && waited.elapsed() < kWholeProgramMs
           && first.exitCodeWithin(50) == -1) {
    }
    ASSERT_EQ(readReport(sandbox.path("report.txt")).value("calibrating"), "1") << first.output();
    ASSERT_EQ(loggingProcesses(sandbox).size(), 1);

    // The second start shares the lock, the settings and the module's log, not the first's
    // scenario or box log.
    env.remove("ORLIM3_TEST_SCENARIO");
    env.insert("ORLIM3_TEST_BOX_LOG", sandbox.path("second-boxes.txt"));
    SetupProcess second(OLDER_SETUP_PROBE, sandbox, env);
    EXPECT_EQ(second.exitCodeWithin(kRefusedStartMs), 1) << second.output();
    EXPECT_EQ(readText(sandbox.path("second-boxes.txt")), "Orlim3\nOrlim3 is already run.\n");
    QFile(sandbox.path("second-ended")).open(QIODevice::WriteOnly);

    expectScenarioPassed(sandbox, first, kWholeProgramMs, 1);
    EXPECT_EQ(readReport(sandbox.path("report.txt")).value("second-ended-during-calibration"), "1")
        << "the calibration was over before the second start ended";
    EXPECT_EQ(loggingProcesses(sandbox).size(), 1) << "the refused start wrote to the module";
}

TEST(OlderSetupProgram, MainWindowScreenshotsInEnglishAndArabicConnected)
{
    struct Shot {
        const char* name;
        const char* languageNumber;
        std::unique_ptr<XvfbDisplay> display;
        ProgramSandbox sandbox;
        std::unique_ptr<SetupProcess> program;
    };
    std::vector<std::unique_ptr<Shot>> shots;
    for (const auto& [name, number] : {std::pair{"older_english", "7"}, {"older_arabic", "1"}}) {
        auto shot = std::make_unique<Shot>(
            Shot{name, number, std::make_unique<XvfbDisplay>(kScreenWidth, kScreenHeight), {}, {}});
        ASSERT_FALSE(shot->display->name().empty());
        ASSERT_TRUE(shot->sandbox.writeSettings(QByteArray("[Configuration]\r\nLanguageID=") + number + "\r\n"));
        QMap<QString, QString> env = olderProgramOn(*shot->display, shot->sandbox, "40.00", "OlderScreenshots.*");
        env.insert("ORLIM3_TEST_SCREENSHOT_DIR", SCREENSHOT_DIR);
        env.insert("ORLIM3_TEST_SCREENSHOT_NAME", name);
        shot->program = std::make_unique<SetupProcess>(OLDER_SETUP_PROBE, shot->sandbox, env);
        shots.push_back(std::move(shot));
    }
    for (const std::unique_ptr<Shot>& shot : shots) {
        SCOPED_TRACE(shot->name);
        expectScenarioPassed(shot->sandbox, *shot->program, kWholeProgramMs, 1);
    }
}
