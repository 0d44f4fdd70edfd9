// Escape inside each nested wait of Orlim3Setup's runs (auto where the module calibrates itself,
// on firmware 40.00 and 30.05, and where the host does, on 30.07; manual), through the real older
// link against the simulated older module whose camera sees the screen and whose user presses the
// marks: from the cancel on, the module receives only the cancel's own commands, is left with
// nothing to calibrate from and no box shows.
#include "tests/older-control/OlderControllerRig.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "setup-older/CalibDlg.h"
#include "tests/control/MessageBoxRecorder.h"
#include "tests/support/EscapeAtWait.h"
#include "tests/support/ScreenWatchingModule.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::MessageBoxRecorder;
using oldertest::OlderControllerRig;
using windowtest::WaitPoint;

namespace {

// Starts one kind of calibration over and over, presses Escape at a different listed wait each
// time and checks what the module and the message boxes show afterwards. Each RunKind becomes one
// parameterised test: the fixture connects a rig to a simulated module with that firmware, run()
// wraps dialog, controller and module in callbacks, and a shared helper uses them to reach the
// wait and cancel. All waits of one kind share the same rig and module, so each cancel must leave
// the controller able to start again.
struct RunKind {
    const char* name;
    int major;
    int minor;
    bool manual;
    std::vector<WaitPoint> waits;
};

// The controller still reports kIdle at this wait, so the step alone cannot tell it from a
// controller with no run.
const WaitPoint kShown = {"window shown", T3MainCtrl::kIdle, 1, 0};
const WaitPoint kWhitePainted = {"white window painted", T3MainCtrl::kBlackExposure, 1, CMD_AC_BLACK_START};
const WaitPoint kPatternPainted = {"pattern painted", T3MainCtrl::kWhiteExposure, 1, CMD_AC_WHITE_START};
// Listed for firmware 30.07 only: there the host computes the result and has the module generate
// images, a command the 30.05 run never sends.
const WaitPoint kBeforeImages = {"before image 1", T3MainCtrl::kImagesGenerated, 100, CMD_AC_RESULT_GENERATE};
const WaitPoint kMarkRepainted = {"mark repainted to be pressed again", T3MainCtrl::kManualMarks, 1,
                                  CMD_MC_PATTERN_START};

class OlderCancelInAWait : public ::testing::TestWithParam<RunKind> {
protected:
    void SetUp() override
    {
        PenSettings pen;
        pen.holdMs = windowtest::kPenLiftsEarlyMs;
        module = windowtest::screenWatchingModule(ModuleGeneration::Older,
                                                  oldertest::olderSettings(GetParam().major, GetParam().minor), pen);
        auto bus = std::make_shared<SimulatedBackend>();
        bus->addModule(module);
        rig = std::make_unique<OlderControllerRig>(bus, module);
        // A failed assertion here keeps the test body from running, so the accessors below can
        // rely on a connected rig.
        ASSERT_TRUE(rig->connect());
    }

    T3MainCtrl& ctrl() { return rig->controller(); }
    CalibDlg& window() { return *rig->controller().calibDlg; }
    windowtest::CancelledRun run(const RunKind& kind)
    {
        // The callbacks read the step and the codes when they are called, not now. They hold a
        // reference to kind, which must outlive the returned object; the test passes its own
        // parameter, which does.
        return {window(), [this] { return ctrl().calibrationStep(); },
                [this] { return windowtest::actedCodes(*module); },
                [this, &kind] {
                    if (kind.manual)
                        ctrl().StartManualCalibration();
                    else
                        ctrl().StartAutoCalibration(RESOLUTION_WXGA);
                },
                T3MainCtrl::kManualMarks};
    }

    // Members are destroyed in reverse order, so the rig goes first, while the module and the box
    // recorder still exist.
    MessageBoxRecorder boxes;
    std::shared_ptr<SimulatedModule> module;
    std::unique_ptr<OlderControllerRig> rig;
};

TEST_P(OlderCancelInAWait, OnlyTheCancelReachesTheModuleAndNothingIsCalibrated)
{
    const RunKind& kind = GetParam();
    for (const WaitPoint& wait : kind.waits) {
        SCOPED_TRACE(wait.what);
        boxes.clear();
        windowtest::expectOnlyTheCancelFromEscapeAt(run(kind), wait);
        // The module is not reset between waits, so a value left by an earlier wait fails here
        // too.
        const OlderCalibrationState older = module->state().older;
        EXPECT_FALSE(older.autoCheck.has_value()) << "the module was sent the marks' positions";
        EXPECT_FALSE(older.manualCheck.has_value()) << "the module was sent the marks' positions";
        EXPECT_FALSE(older.parameters.has_value());
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

// The last argument makes each name part of the test's name, so names must be unique and hold no
// dot or space: 30.05 is written 3005.
INSTANTIATE_TEST_SUITE_P(
    Runs, OlderCancelInAWait,
    ::testing::Values(RunKind{"AutoFirmware40", 40, 0, false, {kShown, kWhitePainted, kPatternPainted}},
                      RunKind{"AutoFirmware3005", 30, 5, false, {kShown, kWhitePainted, kPatternPainted}},
                      RunKind{
                          "AutoFirmware3007", 30, 7, false, {kShown, kWhitePainted, kPatternPainted, kBeforeImages}},
                      RunKind{"Manual", 40, 0, true, {kShown, kMarkRepainted}}),
    [](const ::testing::TestParamInfo<RunKind>& info) { return std::string(info.param.name); });

}  // namespace
