// The module unplugged for a second between two passes of the connection watch and plugged in
// again, at each phase of the controller's work: the live view, an exposure, a capture, the manual
// marks and the touch check. The next pass releases the module as a pass that finds it absent
// does (the run ended, the window hidden), the pass after opens it again, and the next
// calibration works. On an X server of the test's own size, where the simulated module's camera
// and pen look at the screen; each phase is a ctest entry of its own.
#include "tests/control/ControllerRig.h"
#include "tests/control/MessageBoxRecorder.h"
#include "tests/simulator/ObservedBackend.h"
#include "tests/support/ReplugTrial.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OSXUtil.h"

#include <atomic>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::ControllerRig;
using controltest::MessageBoxRecorder;
using controltest::spinUntil;
using replugtest::kRunPatienceMs;
using replugtest::ReplugTrial;

namespace {

// Marks pressed before the module is pulled.
constexpr size_t kMarksPressed = 2;
// sigACNextStep of a run before its touch check: the three exposures' ends and the module's
// answer to the parameters.
constexpr int kStepsBeforeTouchCheck = 4;

enum class Phase { LiveView, Exposure, Capture, ManualMarks, TouchCheck };

struct PhaseCase {
    const char* name;
    Phase phase;
};

void PrintTo(const PhaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class Replug : public ::testing::TestWithParam<PhaseCase> {
protected:
    void SetUp() override
    {
        std::shared_ptr<SimulatedBackend> simulated = backendForSelection("newer");
        bus = std::make_shared<simtest::ObservedBackend>(simulated);
        rig = std::make_unique<ControllerRig>(bus, simulated->modules().at(0));
        ASSERT_TRUE(rig->connect());
        ASSERT_TRUE(spinUntil([&] { return ctrl().currentDeviceType() != DEVICE_NONE; }));
    }
    void TearDown() override
    {
        rig.reset();
        OSXUtil::changeSetting(true);
    }

    T3MainCtrl& ctrl() { return rig->controller(); }
    CalibDlg& window() { return *ctrl().calibDlg; }
    SimulatedModule& module() { return rig->module(); }

    // Starts the phase's work and returns once it is under way.
    void enter(Phase phase);
    // One calibration as the owner runs it; true when it ended without a box and the module took
    // its parameters.
    bool calibrates(bool manual);

    std::shared_ptr<simtest::ObservedBackend> bus;
    std::unique_ptr<ControllerRig> rig;
    MessageBoxRecorder boxes;
};

void Replug::enter(Phase phase)
{
    window().lens = LENS_3;
    window().ceiling = 0;
    window().rear = 0;
    switch (phase) {
    case Phase::LiveView:
        ASSERT_TRUE(replugtest::liveViewRuns(ctrl()));
        break;
    case Phase::Exposure:
        ctrl().StartAutoCalibration();
        ASSERT_TRUE(spinUntil([&] { return ctrl().calibrationStep() == T3MainCtrl::kWhiteExposure; }));
        break;
    case Phase::Capture:
        // Reports 50 us apart: the capture of one image takes about 100 ms.
        module().setReportPace(std::chrono::microseconds(50));
        ctrl().StartAutoCalibration();
        ASSERT_TRUE(spinUntil([&] { return ctrl().calibrationStep() == T3MainCtrl::kWhiteCapture; }));
        break;
    case Phase::ManualMarks:
        ctrl().StartManualCalibration();
        ASSERT_TRUE(spinUntil([&] { return module().receivedCommands(CMD_MC_PATTERN_START).size() > kMarksPressed; },
                              kRunPatienceMs));
        break;
    case Phase::TouchCheck:
        ctrl().StartAutoCalibration();
        ASSERT_TRUE(spinUntil([&] { return ctrl().calibrationStep() == T3MainCtrl::kTouchCheck; }, kRunPatienceMs));
        break;
    }
}

bool Replug::calibrates(bool manual)
{
    const bool ended = replugtest::runsWithoutABox(ctrl(), boxes, [&] {
        if (manual)
            ctrl().StartManualCalibration();
        else
            ctrl().StartAutoCalibration();
    });
    const bool parametersTaken = module().waitForCommands(CMD_SET_CALIB_PARAMETER, 1, std::chrono::milliseconds(0))
                                 && module().waitUntilHandled(std::chrono::milliseconds(5000))
                                 && module().state().calibration.has_value();
    const bool touchChecked = manual || !module().receivedCommands(CMD_SET_FIX_COORD_RATIO).empty();
    EXPECT_TRUE(parametersTaken);
    EXPECT_TRUE(touchChecked);
    return ended && parametersTaken && touchChecked;
}

}  // namespace

TEST_P(Replug, TheNextPassReleasesTheModuleTheOneAfterOpensItAndTheNextCalibrationWorks)
{
    const PhaseCase c = GetParam();
    ReplugTrial<T3MainCtrl> trial(ctrl(), *bus, module());
    std::atomic<int> steps{0};
    QObject stepWatch;  // connected as long as the trial lives
    if (c.phase == Phase::TouchCheck) {
        // The module goes the moment it has answered the parameters, on the receive task: the
        // touch check starts without it.
        QObject::connect(
            ctrl().moduleLink(), &CamDevCtrl::sigACNextStep, &stepWatch,
            [&] {
                if (++steps == kStepsBeforeTouchCheck)
                    trial.pull();
            },
            Qt::DirectConnection);
        ASSERT_NO_FATAL_FAILURE(enter(c.phase));
        spinUntil([] { return false; }, replugtest::kUnplugMs);
        trial.replug();
    } else {
        ASSERT_NO_FATAL_FAILURE(enter(c.phase));
        trial.unplugBetweenPasses();
    }

    const replugtest::Outcome outcome = trial.expectReleasedAndReopened();
    EXPECT_EQ(OSXUtil::presentationOptions(), 0) << "the Dock and the menu bar are back";
    const bool worked = calibrates(c.phase == Phase::ManualMarks);
    ReplugTrial<T3MainCtrl>::print("Orlim3eSetup", c.name, outcome, worked);
}

INSTANTIATE_TEST_SUITE_P(Phases, Replug,
                         ::testing::Values(PhaseCase{"LiveView", Phase::LiveView},
                                           PhaseCase{"Exposure", Phase::Exposure}, PhaseCase{"Capture", Phase::Capture},
                                           PhaseCase{"ManualMarks", Phase::ManualMarks},
                                           PhaseCase{"TouchCheck", Phase::TouchCheck}),
                         [](const ::testing::TestParamInfo<PhaseCase>& info) { return std::string(info.param.name); });
