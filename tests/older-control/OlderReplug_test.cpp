// Orlim3Setup's module unplugged for a second between two passes of the connection watch and
// plugged in again, at each phase of the controller's work: the live view, an exposure, the
// transfer of an image and the manual marks. The next pass releases the module (the run ended,
// the window hidden) instead of enabling the window again, the pass after opens it again, the
// keep-alive reaches it, and the next calibration works. On an X server of the test's own size,
// where the simulated module's camera and pen look at the screen; each phase is a ctest entry of
// its own.
#include "tests/control/MessageBoxRecorder.h"
#include "tests/older-control/OlderControllerRig.h"
#include "tests/older-engine/OlderViews.h"
#include "tests/simulator/ObservedBackend.h"
#include "tests/support/CameraText.h"
#include "tests/support/ReplugTrial.h"
#include "tests/support/ScopedVariable.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "setup-older/CalibDlg.h"
#include "simulator/CalibrationSettings.h"
#include "simulator/SimulatedBackend.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::MessageBoxRecorder;
using oldertest::OlderControllerRig;
using oldertest::spinUntil;
using replugtest::kRunPatienceMs;
using replugtest::ReplugTrial;
using testsupport::cameraText;
using testsupport::ScopedVariable;

namespace {

// Marks asked for before the module is pulled: the first two are pressed.
constexpr size_t kMarksAsked = 3;
// The keep-alive's period and a little, ms.
constexpr int kKeepAlivePatienceMs = 4000;

enum class Phase { LiveView, Exposure, ImageTransfer, ManualMarks };

struct PhaseCase {
    const char* name;
    Phase phase;
    const char* firmware;  // "30.05": the module calibrates itself; "30.07": the host does
};

void PrintTo(const PhaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class OlderReplug : public ::testing::TestWithParam<PhaseCase> {
protected:
    void SetUp() override
    {
        const ScopedVariable firmware(kOlderFirmwareVariable, GetParam().firmware);
        // A camera the host's recognition is made for, on the screen the window covers.
        QRect screens[2];
        T2Utils::getWindowRectOfFirstTwoScreens(screens);
        const CameraModel view = older_views::tableView(screens[0].width(), screens[0].height());
        const ScopedVariable camera(kCameraVariable, QByteArray::fromStdString(cameraText(view.params())));
        std::shared_ptr<SimulatedBackend> simulated = backendForSelection("older");
        bus = std::make_shared<simtest::ObservedBackend>(simulated);
        rig = std::make_unique<OlderControllerRig>(bus, simulated->modules().at(0));
        ASSERT_TRUE(rig->connect());
    }
    void TearDown() override { rig.reset(); }

    T3MainCtrl& ctrl() { return rig->controller(); }
    CalibDlg& window() { return *ctrl().calibDlg; }
    SimulatedModule& module() { return rig->module(); }
    size_t firstCopies(std::uint32_t code)
    {
        size_t count = 0;
        for (const ReceivedCommand& c : module().receivedCommands(code))
            count += c.copy ? 0 : 1;
        return count;
    }

    // Starts the phase's work and returns once it is under way.
    void enter(Phase phase);
    // One calibration as the owner runs it; true when it ended without a box and the module's side
    // shows it done.
    bool calibrates(bool manual);

    std::shared_ptr<simtest::ObservedBackend> bus;
    std::unique_ptr<OlderControllerRig> rig;
    MessageBoxRecorder boxes;
};

void OlderReplug::enter(Phase phase)
{
    switch (phase) {
    case Phase::LiveView:
        ASSERT_TRUE(replugtest::liveViewRuns(ctrl()));
        break;
    case Phase::Exposure:
        ctrl().StartAutoCalibration(RESOLUTION_WXGA);
        ASSERT_TRUE(spinUntil([&] { return ctrl().calibrationStep() == T3MainCtrl::kWhiteExposure; }));
        break;
    case Phase::ImageTransfer:
        // Reports 50 us apart: the transfer of one image takes about 100 ms.
        module().setReportPace(std::chrono::microseconds(50));
        ctrl().StartAutoCalibration(RESOLUTION_WXGA);
        ASSERT_TRUE(spinUntil([&] { return ctrl().calibrationStep() == T3MainCtrl::kImages; }));
        break;
    case Phase::ManualMarks:
        ctrl().StartManualCalibration();
        ASSERT_TRUE(spinUntil([&] { return firstCopies(CMD_MC_PATTERN_START) >= kMarksAsked; }, kRunPatienceMs));
        break;
    }
}

bool OlderReplug::calibrates(bool manual)
{
    const bool ended = replugtest::runsWithoutABox(ctrl(), boxes, [&] {
        if (manual)
            ctrl().StartManualCalibration();
        else
            ctrl().StartAutoCalibration(RESOLUTION_WXGA);
    });
    // The module's side of a run that worked: its check of the positions, or the parameters kept.
    const bool done = module().waitUntilHandled(std::chrono::milliseconds(5000)) && [&] {
        const OlderCalibrationState older = module().state().older;
        if (manual)
            return older.manualCheck && older.manualCheck->result == 1;
        return ctrl().processACinFW() ? older.autoCheck && older.autoCheck->result == 1 : older.parameters.has_value();
    }();
    EXPECT_TRUE(done);
    return ended && done;
}

}  // namespace

TEST_P(OlderReplug, TheNextPassReleasesTheModuleTheOneAfterOpensItAndTheNextCalibrationWorks)
{
    const PhaseCase c = GetParam();
    ReplugTrial<T3MainCtrl> trial(ctrl(), *bus, module());
    ASSERT_NO_FATAL_FAILURE(enter(c.phase));
    trial.unplugBetweenPasses();

    const replugtest::Outcome outcome = trial.expectReleasedAndReopened();
    const size_t keepAlives = firstCopies(CMD_SETUP_ALIVE);
    EXPECT_TRUE(spinUntil([&] { return firstCopies(CMD_SETUP_ALIVE) > keepAlives; }, kKeepAlivePatienceMs))
        << "the keep-alive reaches the module again";
    const bool worked = calibrates(c.phase == Phase::ManualMarks);
    ReplugTrial<T3MainCtrl>::print("Orlim3Setup", c.name, outcome, worked);
}

INSTANTIATE_TEST_SUITE_P(Phases, OlderReplug,
                         ::testing::Values(PhaseCase{"LiveView", Phase::LiveView, "30.05"},
                                           PhaseCase{"Exposure", Phase::Exposure, "30.05"},
                                           PhaseCase{"ImageTransfer", Phase::ImageTransfer, "30.07"},
                                           PhaseCase{"ManualMarks", Phase::ManualMarks, "30.05"}),
                         [](const ::testing::TestParamInfo<PhaseCase>& info) { return std::string(info.param.name); });
