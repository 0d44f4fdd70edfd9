// Linked into a test build of a setup program. When ORLIM3_TEST_SCENARIO holds a gtest filter over
// the scenario cases linked beside it, the driver waits until the program shows its main window
// and runs those cases inside the program's own event loop, where they act on the real windows
// as a user would. It appends "tests=<run>" and "failed=<count>" to the file ORLIM3_TEST_REPORT,
// and "closed-by-driver=1" when a case failed before closing the program and the driver closed
// it. ORLIM3_TEST_UNPLUG_AT_START=1 unplugs the simulated module before the program looks for it.
#include "tests/setup/ProgramWindows.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// How often the driver looks for the main window, in ms.
constexpr int kLookMs = 20;

void runScenario()
{
    std::string program = "scenario";
    std::string filter = "--gtest_filter=" + qEnvironmentVariable("ORLIM3_TEST_SCENARIO").toStdString();
    std::vector<char*> args = {program.data(), filter.data(), nullptr};
    int argc = 2;
    ::testing::InitGoogleTest(&argc, args.data());
    const bool passed = RUN_ALL_TESTS() == 0;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    programtest::reportToTest("tests", unit.test_to_run_count());
    programtest::reportToTest("failed", passed ? 0 : std::max(unit.failed_test_count(), 1));
    QWidget* main = programtest::mainWindow();
    // A scenario that passed has closed the program; on Esc the main window stays up meanwhile.
    if (!passed && main != nullptr && main->isVisible()) {
        programtest::reportToTest("closed-by-driver", 1);
        programtest::clickClose();
    }
}

void startDriver()
{
    if (qEnvironmentVariableIsEmpty("ORLIM3_TEST_SCENARIO"))
        return;
    if (qEnvironmentVariableIntValue("ORLIM3_TEST_UNPLUG_AT_START") == 1) {
        if (simulator::SimulatedModule* module = programtest::simulatedModule())
            module->unplug();
    }
    // The main window is shown just before the program's event loop starts; the scenario runs
    // from that loop, not from a wait of the start-up.
    auto* look = new QTimer(QCoreApplication::instance());
    QObject::connect(look, &QTimer::timeout, look, [look] {
        QWidget* main = programtest::mainWindow();
        if (main == nullptr || !main->isVisible())
            return;
        programtest::markMainWindowShown();
        look->stop();
        look->deleteLater();
        QTimer::singleShot(0, &runScenario);
    });
    look->start(kLookMs);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
