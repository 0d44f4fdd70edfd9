// Escape inside each nested wait of the controller's runs (auto, manual, tuning), through the real
// module link against the simulated newer module whose camera sees the screen and whose user
// presses the marks: from the cancel on, the module receives only the cancel's own commands, keeps
// no calibration and no box shows.
#include "tests/control/ControllerRig.h"
#include "tests/control/MessageBoxRecorder.h"
#include "tests/support/EscapeAtWait.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OSXUtil.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ScreenSceneSource.h"
#include "simulator/ScreenTouchInjector.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::ControllerRig;
using controltest::MessageBoxRecorder;
using controltest::spinUntil;
using windowtest::EscapeAtWait;
using windowtest::WaitPoint;

namespace {

// Time after the cancel in which a run that went on would have sent its next command, ms: beyond
// the longest wait (200 ms) and the module's answer to what the run sent before it.
constexpr int kSettleMs = 600;
// The simulated user's pen lifts before the window accepts a mark: every mark is asked for again,
// so a manual stage repaints the window in a nested wait for each mark end.
constexpr int kEarlyLiftMs = 100;

struct RunKind {
    const char* name;
    std::function<void(T3MainCtrl&)> start;
    std::vector<WaitPoint> waits;
};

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
    waits.insert(waits.end(), std::begin(kManualWaits) + 1, std::end(kManualWaits));
    return waits;
}

std::vector<std::uint32_t> codesOf(const std::vector<ReceivedCommand>& commands, size_t from)
{
    std::vector<std::uint32_t> codes;
    for (size_t i = from; i < commands.size(); ++i)
        codes.push_back(commands[i].code);
    return codes;
}

class CancelInAWait : public ::testing::TestWithParam<RunKind> {
protected:
    void SetUp() override
    {
        language.loadLanguageData(LANG_ENU + 1);
        auto screen = std::make_shared<ScreenSceneSource>();
        auto camera = std::make_shared<ModuleCamera>();
        camera->setSceneSource(screen);
        PenSettings pen;
        pen.holdMs = kEarlyLiftMs;
        auto bus = std::make_shared<SimulatedBackend>();
        module = std::make_shared<SimulatedModule>(
            ModuleGeneration::Newer, "cancel", ModuleSettings{}, camera,
            ModuleSurroundings{screen, std::make_shared<ScreenTouchInjector>(cv::Point2d(1.0, 1.0)), nullptr, pen});
        bus->addModule(module);
        rig = std::make_unique<ControllerRig>(bus, module);
        ASSERT_TRUE(rig->connect());
        ASSERT_TRUE(spinUntil([&] { return rig->controller().currentDeviceType() != DEVICE_NONE; }));
        window().lens = LENS_3;
    }
    void TearDown() override
    {
        rig.reset();
        OSXUtil::changeSetting(true);
    }

    T3MainCtrl& ctrl() { return rig->controller(); }
    CalibDlg& window() { return *rig->controller().calibDlg; }
    std::uint32_t lastCommand() const
    {
        const std::vector<ReceivedCommand> commands = module->receivedCommands();
        return commands.empty() ? 0 : commands.back().code;
    }

    LanguageData language;
    MessageBoxRecorder boxes;
    std::shared_ptr<SimulatedModule> module;
    std::unique_ptr<ControllerRig> rig;
};

TEST_P(CancelInAWait, OnlyTheCancelReachesTheModuleAndNothingIsStored)
{
    const RunKind& kind = GetParam();
    for (const WaitPoint& wait : kind.waits) {
        SCOPED_TRACE(wait.what);
        module->clearReceivedCommands();
        boxes.clear();
        size_t sentBefore = 0;
        EscapeAtWait escape(window(), [&](unsigned long ms) {
            if (!wait.matches(ctrl().calibrationStep(), ms, lastCommand()))
                return false;
            sentBefore = module->receivedCommands().size();
            return true;
        });
        kind.start(ctrl());
        ASSERT_TRUE(spinUntil([&] { return escape.pressed(); }));
        EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kIdle);
        EXPECT_FALSE(window().isVisible());
        spinUntil([] { return false; }, kSettleMs);

        // The module's manual stage is open from CMD_MC_START on: the cancel closes it first.
        std::vector<std::uint32_t> cancel{CMD_STOP_TRACKING};
        if (wait.step == T3MainCtrl::kManualMarks)
            cancel.insert(cancel.begin(), CMD_MC_CANCEL);
        EXPECT_EQ(codesOf(module->receivedCommands(), sentBefore), cancel);
        EXPECT_FALSE(module->state().calibration.has_value());
        EXPECT_EQ(ctrl().previousPointOffsets().nPointTweak, 0);
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kIdle);
        EXPECT_FALSE(window().isVisible());
        EXPECT_EQ(OSXUtil::presentationOptions(), 0);
    }
}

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
