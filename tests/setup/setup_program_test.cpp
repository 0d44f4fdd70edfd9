// Orlim3eSetup whole, each start a process of its own on an X server of its own, against the
// simulated newer module and driven as a user would (ProgramScenarios.cpp); and screenshots of its
// main window in English, Japanese and Arabic, not connected and connected, for a person to look at.
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "simulator/PlugFile.h"
#include "tests/control/XvfbDisplay.h"
#include "tests/setup/SetupProcess.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#ifndef SCREENSHOT_DIR
#error "SCREENSHOT_DIR must name the folder for screenshots"
#endif

using namespace setuptest;
using calibtest::XvfbDisplay;

namespace {

// The link waits 500 ms after CMD_START_TRACKING before it closes the module; a timer may end a
// little early.
const int kTrackingResumeMinMs = 450;

// The screen the simulated camera looks at, and the main window's 560 x 710 fit on.
const int kScreenWidth = 1280;
const int kScreenHeight = 800;
// Longest run of a driven program: start-up, the calibrations, the changes of the connection (up
// to 8 s each) and the closing; generous for sanitizer builds.
const int kWholeProgramMs = 300000;
const int kScreenshotsMs = 60000;

// The module's EEPROM with a previous point-offset record of 20 zero offsets for lens 3, so that
// an auto calibration's fit follows the camera's truth itself. Returns the file's path.
QString writeZeroOffsetRecord(const ProgramSandbox& sandbox)
{
    using namespace ModuleProtocol;
    std::array<unsigned char, kEepromSize> block{};
    writeI32(block.data() + kEepromOffsetCountOffset, 20);
    block[kEepromLensOffset] = LENS_3;
    QFile file(sandbox.path("eeprom.bin"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(block.data()), static_cast<qint64>(block.size()));
    return file.fileName();
}

QMap<QString, QString> onDisplay(const XvfbDisplay& display)
{
    return {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", QString::fromStdString(display.name())}};
}

void expectScenarioPassed(const ProgramSandbox& sandbox, SetupProcess& program, int ms, int minimumCases)
{
    EXPECT_EQ(program.exitCodeWithin(ms), 0) << program.output();
    const QMap<QString, QString> report = readReport(sandbox.path("report.txt"));
    EXPECT_GE(report.value("tests").toInt(), minimumCases) << program.output();
    EXPECT_EQ(report.value("failed"), "0") << program.output();
    EXPECT_EQ(report.value("closed-by-driver"), QString()) << "the scenario did not close the program";
    // The figures the scenario measured, for the log.
    for (const QString& line : program.output().split('\n')) {
        if (line.contains("stored calibration against the truth"))
            std::printf("%s\n", qPrintable(line));
    }
}

// The program on a screen of its own, without a window manager, against the simulated module in
// finger mode (so that the window shows the module's options, not its defaults) with a
// zero-offset previous record, running the scenario's cases (at least that many), and with a plug
// file the scenario writes when asked; it ends with 0, the module tracking again, and the module
// was sent the binning (F11 in the alignment view) that many times.
void expectWholeProgramRuns(const char* scenario, int cases, int binnings, bool withPlugFile = false)
{
    const XvfbDisplay display(kScreenWidth, kScreenHeight);
    ASSERT_FALSE(display.name().empty());
    const ProgramSandbox sandbox;
    QMap<QString, QString> env = onDisplay(display);
    env.insert("ORLIM3_SIMULATED_MODULE", "newer");
    env.insert("ORLIM3_SIMULATED_OPTIONS", "0,0,1,3");
    env.insert("ORLIM3_SIMULATED_EEPROM", writeZeroOffsetRecord(sandbox));
    env.insert("ORLIM3_SIMULATED_STATE", sandbox.path("state.json"));
    env.insert("ORLIM3_SIMULATED_LOG", sandbox.path("commands.log"));
    env.insert("ORLIM3_TEST_SCENARIO", scenario);
    if (withPlugFile)
        env.insert(simulator::kPlugFileVariable, sandbox.path("plug"));
    SetupProcess program(sandbox, env);
    expectScenarioPassed(sandbox, program, kWholeProgramMs, cases);
    EXPECT_EQ(loggedReports(sandbox.path("commands.log"), CMD_SET_MONO_BIN), binnings);

    const QJsonObject stored = readModuleState(sandbox.path("state.json"), "newer").value("storedByHost").toObject();
    EXPECT_EQ(stored.value("trackingRunning"), QJsonValue(true)) << "the module tracks again once the program ended";
}

// The program closed by a closing scenario, offscreen, against the simulated module; it ends with
// 0, the module tracking again. Returns what the scenario reported.
QMap<QString, QString> closingReport(const char* scenario)
{
    const ProgramSandbox sandbox;
    SetupProcess program(sandbox, {{"ORLIM3_SIMULATED_MODULE", "newer"},
                                   {"ORLIM3_SIMULATED_STATE", sandbox.path("state.json")},
                                   {"ORLIM3_TEST_SCENARIO", scenario}});
    expectScenarioPassed(sandbox, program, kScreenshotsMs, 1);
    const QJsonObject stored = readModuleState(sandbox.path("state.json"), "newer").value("storedByHost").toObject();
    EXPECT_EQ(stored.value("trackingRunning"), QJsonValue(true));
    return readReport(sandbox.path("report.txt"));
}

}  // namespace

TEST(SetupProgram, RunsAgainstTheModuleFromItsStartToItsClose)
{
    expectWholeProgramRuns("WholeProgram.*-WholeProgram.*WithThePen", 12, 3);
}

TEST(SetupProgram, CalibratesManuallyAndByTuningWithTheSimulatedPen)
{
    expectWholeProgramRuns("WholeProgram.Enables*:WholeProgram.*WithThePen:WholeProgram.Close*", 4, 0);
}

TEST(SetupProgram, MainWindowScreenshotsInEnglishJapaneseArabicNotConnectedAndConnected)
{
    struct Shot {
        const char* name;
        const char* languageNumber;
        std::unique_ptr<XvfbDisplay> display;
        ProgramSandbox sandbox;
        std::unique_ptr<SetupProcess> program;
    };
    std::vector<std::unique_ptr<Shot>> shots;
    for (const auto& [name, number] : {std::pair{"english", "7"}, {"japanese", "14"}, {"arabic", "1"}}) {
        auto shot = std::make_unique<Shot>(
            Shot{name, number, std::make_unique<XvfbDisplay>(kScreenWidth, kScreenHeight), {}, {}});
        ASSERT_FALSE(shot->display->name().empty());
        ASSERT_TRUE(shot->sandbox.writeSettings(QByteArray("[Configuration]\r\nLanguageID=") + number + "\r\n"));
        QMap<QString, QString> env = onDisplay(*shot->display);
        env.insert("ORLIM3_SIMULATED_MODULE", "newer");
        env.insert("ORLIM3_TEST_UNPLUG_AT_START", "1");
        env.insert("ORLIM3_TEST_SCENARIO", "Screenshots.*");
        env.insert("ORLIM3_TEST_SCREENSHOT_DIR", SCREENSHOT_DIR);
        env.insert("ORLIM3_TEST_SCREENSHOT_NAME", name);
        shot->program = std::make_unique<SetupProcess>(shot->sandbox, env);
        shots.push_back(std::move(shot));
    }
    for (const std::unique_ptr<Shot>& shot : shots) {
        SCOPED_TRACE(shot->name);
        expectScenarioPassed(shot->sandbox, *shot->program, kScreenshotsMs, 1);
    }
}

TEST(SetupProgram, EscEndsItAndClicksWhileItClosesTheModuleStartNothing)
{
    const QMap<QString, QString> report = closingReport("ClosingByEsc.*");
    EXPECT_GT(report.value("clicks-while-closing").toInt(), 10) << "the module closed too fast to click";
    EXPECT_EQ(report.value("opened-while-closing"), "0");
}

TEST(SetupProgram, AShortUnplugUnderTheAlignmentViewReleasesTheModuleAndAutoWorksAfterwards)
{
    expectWholeProgramRuns("ShortUnplug.*", 1, 0, true);
}

TEST(SetupProgram, ASecondEscWhileItClosesTheModuleLeavesTheClosingItsWaits)
{
    const QMap<QString, QString> report = closingReport("ClosingByEscTwice.*");
    std::printf("[ closing ] after a second Esc: the module closed %s ms after CMD_START_TRACKING\n",
                qPrintable(report.value("ms-after-start-tracking")));
    EXPECT_EQ(report.value("start-tracking"), "1");
    EXPECT_GE(report.value("ms-after-start-tracking").toInt(), kTrackingResumeMinMs)
        << "the module was closed without the wait after CMD_START_TRACKING";
    EXPECT_EQ(report.value("nested-waits-wait"), "1") << "the second Esc left the quit flag set";
}
