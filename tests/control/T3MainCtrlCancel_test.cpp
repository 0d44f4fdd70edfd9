// Escape inside each nested wait of the controller's runs (auto, manual, tuning), through the real
// module link against the simulated newer module whose camera sees the screen and whose user
// presses the marks: from the cancel on, the module receives only the cancel's own commands, keeps
// no calibration and no box shows.
#include "tests/control/ControllerRig.h"
#include "tests/control/MessageBoxRecorder.h"
#include "tests/support/EscapeAtWait.h"
#include "tests/support/ScreenWatchingModule.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OSXUtil.h"
#include "simulator/ScreenTouchInjector.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::ControllerRig;
using controltest::MessageBoxRecorder;
using windowtest::WaitPoint;

namespace {

// One controller run for the parameterised test: start sets it going, and waits lists the nested
// waits it passes through, in the order the run reaches them. Each wait gets a fresh run and its
// own Escape.
struct RunKind {
    const char* name;
    std::function<void(T3MainCtrl&)> start;
    std::vector<WaitPoint> waits;
};

// Step and length alone can't tell the waits apart, so each entry also carries a command code: in
// the manual list two waits share kManualMarks and 200, and differ only by CMD_MC_START and
// CMD_SET_IMAGE_REVERSE. A code of 0 stands where the run has sent no command yet.
const WaitPoint kAutoWaits[] = {
    {"black window shown", T3MainCtrl::kIdle, 1, 0},
    {"after the image orientation", T3MainCtrl::kIdle, 200, CMD_SET_IMAGE_REVERSE},
    {"white window painted", T3MainCtrl::kBlackExposure, 1, CMD_AC_BLACK_START},
    {"pattern painted", T3MainCtrl::kWhiteExposure, 1, CMD_AC_WHITE_START},
    {"before the pattern capture", T3MainCtrl::kPatternExposure, 100, CMD_AC_PATTERN_START},
};
const WaitPoint kManualWaits[] = {
    {"mark screen shown", T3MainCtrl::kIdle, 1, 0},
    {"after the module's manual stage opened", T3MainCtrl::kManualMarks, 200, CMD_MC_START},
    {"after the image orientation", T3MainCtrl::kManualMarks, 200, CMD_SET_IMAGE_REVERSE},
    {"mark repainted to be pressed again", T3MainCtrl::kManualMarks, 1, CMD_MC_PATTERN_START},
};
// After the accepted tuning fit the manual stage shows its window once the last capture came.
const WaitPoint kTuningStageShown = {"tuning marks shown", T3MainCtrl::kIdle, 1, CMD_AC_SENDIMG};

std::vector<WaitPoint> tuningWaits()
{
    std::vector<WaitPoint> waits(std::begin(kAutoWaits), std::end(kAutoWaits));
    waits.push_back(kTuningStageShown);
    // The + 1 drops "mark screen shown", whose code 0 fits only a run that opens with the manual
    // stage. kTuningStageShown takes its place, which gives 5 + 1 + 3 = 9 waits.
    waits.insert(waits.end(), std::begin(kManualWaits) + 1, std::end(kManualWaits));
    return waits;
}

class CancelInAWait : public ::testing::TestWithParam<RunKind> {
protected:
    void SetUp() override
    {
        PenSettings pen;
        // Must be set before the module is built from pen. A pen that lifts before the window has
        // accepted the mark makes the controller ask for the same mark again, the only way to
        // reach the "mark repainted" wait.
        pen.holdMs = windowtest::kPenLiftsEarlyMs;
        module = windowtest::screenWatchingModule(ModuleGeneration::Newer, ModuleSettings{}, pen,
                                                  std::make_shared<ScreenTouchInjector>(cv::Point2d(1.0, 1.0)));
        auto bus = std::make_shared<SimulatedBackend>();
        bus->addModule(module);
        rig = std::make_unique<ControllerRig>(bus, module);
        ASSERT_TRUE(rig->connect());
        // The device type arrives through the event loop after connect() has returned, so a run
        // must not start before it is known.
        ASSERT_TRUE(controltest::spinUntil([&] { return ctrl().currentDeviceType() != DEVICE_NONE; }));
        window().lens = LENS_3;
    }
    void TearDown() override
    {
        rig.reset();
        // The presentation options are global and outlive the rig, so a test that stopped halfway
        // would pass them on to the next one.
        OSXUtil::changeSetting(true);
    }

    T3MainCtrl& ctrl() { return rig->controller(); }
    CalibDlg& window() { return *rig->controller().calibDlg; }
    windowtest::CancelledRun run(const RunKind& kind)
    {
        // The lambda holds kind by reference, so kind must outlive the returned value; GetParam()
        // does. kManualMarks is the step where a cancel also sends CMD_MC_CANCEL ahead of
        // CMD_STOP_TRACKING.
        return {window(), [this] { return ctrl().calibrationStep(); },
                [this] { return windowtest::actedCodes(*module); }, [this, &kind] { kind.start(ctrl()); },
                T3MainCtrl::kManualMarks};
    }

    MessageBoxRecorder boxes;
    std::shared_ptr<SimulatedModule> module;
    std::unique_ptr<ControllerRig> rig;
};

TEST_P(CancelInAWait, OnlyTheCancelReachesTheModuleAndNothingIsStored)
{
    const RunKind& kind = GetParam();
    // All waits share one rig, so each pass also needs the previous cancel to have left the
    // controller ready to start again.
    for (const WaitPoint& wait : kind.waits) {
        SCOPED_TRACE(wait.what);
        boxes.clear();
        windowtest::expectOnlyTheCancelFromEscapeAt(run(kind), wait);
        EXPECT_FALSE(module->state().calibration.has_value());
        EXPECT_EQ(ctrl().previousPointOffsets().nPointTweak, 0);
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(OSXUtil::presentationOptions(), 0);
    }
}

// The last argument turns the name into the test's suffix, so names must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Runs, CancelInAWait,
                         ::testing::Values(RunKind{"Auto",
                                                   [](T3MainCtrl& c) { c.StartAutoCalibration(); },
                                                   {std::begin(kAutoWaits), std::end(kAutoWaits)}},
                                           RunKind{"Manual",
                                                   [](T3MainCtrl& c) { c.StartManualCalibration(); },
                                                   {std::begin(kManualWaits), std::end(kManualWaits)}},
                                           RunKind{"Tuning", [](T3MainCtrl& c) { c.StartSemiAutoCalibration(); },
                                                   tuningWaits()}),
                         [](const ::testing::TestParamInfo<RunKind>& info) { return std::string(info.param.name); });

}  // namespace
