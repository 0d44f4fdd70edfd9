// Resident memory of each setup program over ten auto calibrations in a row: the real program
// (its test build, driven as a user would: tests/setup/ProgramDriver.cpp) on an X server of its
// own, against the simulated module whose camera sees that screen. Prints the memory after
// start-up, after the first run and after the tenth, each next to its goal: the first run at
// most 2.5 x the start-up, the tenth at most 1.2 x the first. Orlim3Setup runs on a module that
// leaves the recognition and the fit to the host, whose camera stands on a table.
#include "simulator/CalibrationSettings.h"
#include "tests/control/XvfbDisplay.h"
#include "tests/older-engine/OlderViews.h"
#include "tests/setup/SetupProcess.h"
#include "tests/support/CameraText.h"

#include <QMap>
#include <QString>

#include <cstdio>
#include <vector>

#ifndef OLDER_SETUP_PROBE
#error "OLDER_SETUP_PROBE must name the test build of Orlim3Setup"
#endif

using namespace setuptest;

namespace {

// The screen the simulated camera looks at.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// Longest run of the ten calibrations, ms: about 5 s each, generous for a loaded machine.
constexpr int kProgramMs = 600000;
// The goals: memory after the first run against the start-up, after the tenth against the first.
constexpr double kFirstRunGoal = 2.5;
constexpr double kTenthRunGoal = 1.2;

struct Program {
    const char* name;
    QString probe;  // empty: Orlim3eSetup's test build
    QMap<QString, QString> env;
};

double mib(const QString& kib)
{
    return kib.toDouble() / 1024.0;
}

// Runs the program's scenario and prints its figures; false when it did not run through.
bool measure(const Program& p)
{
    const calibtest::XvfbDisplay display(kScreenWidth, kScreenHeight);
    if (display.name().empty()) {
        std::printf("%s: no X server started\n", p.name);
        return false;
    }
    const ProgramSandbox sandbox;
    QMap<QString, QString> env = p.env;
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromStdString(display.name()));
    SetupProcess program = p.probe.isEmpty() ? SetupProcess(sandbox, env) : SetupProcess(p.probe, sandbox, env);
    const int exit = program.exitCodeWithin(kProgramMs);
    const QMap<QString, QString> report = readReport(sandbox.path("report.txt"));
    std::vector<double> runs;
    for (int n = 1; report.contains(QStringLiteral("rss-run-%1").arg(n)); ++n)
        runs.push_back(mib(report.value(QStringLiteral("rss-run-%1").arg(n))));
    if (exit != 0 || report.value("failed") != "0" || runs.size() < 10) {
        std::printf("%s: the scenario did not run through (exit %d, %zu runs)\n%s\n", p.name, exit, runs.size(),
                    qPrintable(program.output()));
        return false;
    }
    const double start = mib(report.value("rss-start"));
    std::printf("%s, resident memory: %.1f MiB after start-up, %.1f MiB after the 1st auto calibration "
                "(%.2f x start-up, goal %.1f), %.1f MiB after the 10th (%.2f x the 1st, goal %.1f)\n",
                p.name, start, runs[0], runs[0] / start, kFirstRunGoal, runs[9], runs[9] / runs[0], kTenthRunGoal);
    std::printf("  after each run, MiB:");
    for (const double r : runs)
        std::printf(" %.1f", r);
    std::printf("\n");
    return true;
}

}  // namespace

int main()
{
    const std::vector<Program> programs = {
        {"Orlim3eSetup", {}, {{"ORLIM3_SIMULATED_MODULE", "newer"}, {"ORLIM3_TEST_SCENARIO", "RepeatedAuto.*"}}},
        {"Orlim3Setup",
         OLDER_SETUP_PROBE,
         {{"ORLIM3_SIMULATED_MODULE", "older"},
          {"ORLIM3_SIMULATED_OLDER_FIRMWARE", "30.07"},
          {simulator::kCameraVariable, QString::fromStdString(testsupport::cameraText(
                                           older_views::tableView(kScreenWidth, kScreenHeight).params()))},
          {"ORLIM3_TEST_SCENARIO", "OlderRepeatedAuto.*"}}},
    };
    bool all = true;
    for (const Program& p : programs)
        all = measure(p) && all;
    return all ? 0 : 1;
}
