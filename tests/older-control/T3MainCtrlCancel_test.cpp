// Escape inside each nested wait of Orlim3Setup's runs (auto where the module calibrates itself,
// on firmware 40.00 and 30.05, and where the host does, on 30.07; manual), through the real older
// link against the simulated older module whose camera sees the screen and whose user presses the
// marks: from the cancel on, the module receives only the cancel's own commands, is left with
// nothing to calibrate from and no box shows.
#include "tests/older-control/OlderControllerRig.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "setup-older/CalibDlg.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ScreenSceneSource.h"
#include "tests/control/MessageBoxRecorder.h"
#include "tests/support/EscapeAtWait.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::MessageBoxRecorder;
using oldertest::OlderControllerRig;
using oldertest::olderSettings;
using oldertest::spinUntil;
using windowtest::EscapeAtWait;
using windowtest::WaitPoint;

namespace {

// Time after the cancel in which a run that went on would have sent its next command, ms: beyond
// the longest wait (100 ms) and the module's answer to what the run sent before it.
constexpr int kSettleMs = 600;
// The simulated user's pen lifts before the window accepts a mark: every mark is asked for again,
// so the manual run repaints the window in a nested wait for each mark end.
constexpr int kEarlyLiftMs = 100;

struct RunKind {
    const char* name;
    int major;
    int minor;
    std::function<void(T3MainCtrl&)> start;
    std::vector<WaitPoint> waits;
};

const WaitPoint kShown = {"window shown", T3MainCtrl::kIdle, 1, 0};
const WaitPoint kWhitePainted = {"white window painted", T3MainCtrl::kBlackExposure, 1, CMD_AC_BLACK_START};
const WaitPoint kPatternPainted = {"pattern painted", T3MainCtrl::kWhiteExposure, 1, CMD_AC_WHITE_START};
const WaitPoint kBeforeImages = {"before image 1", T3MainCtrl::kImagesGenerated, 100, CMD_AC_RESULT_GENERATE};
const WaitPoint kMarkRepainted = {"mark repainted to be pressed again", T3MainCtrl::kManualMarks, 1,
                                  CMD_MC_PATTERN_START};

void startAuto(T3MainCtrl& controller)
{
    controller.StartAutoCalibration(RESOLUTION_WXGA);
}

void startManual(T3MainCtrl& controller)
{
    controller.StartManualCalibration();
}

// The commands the module acted on from index `from` of its record: first copies, without the
// keep-alives that go on beside every run.
std::vector<std::uint32_t> actedOn(const std::vector<ReceivedCommand>& commands, size_t from = 0)
{
    std::vector<std::uint32_t> codes;
    for (size_t i = from; i < commands.size(); ++i) {
        if (!commands[i].copy && commands[i].code != CMD_SETUP_ALIVE)
            codes.push_back(commands[i].code);
    }
    return codes;
}

class OlderCancelInAWait : public ::testing::TestWithParam<RunKind> {
protected:
    void SetUp() override
    {
        auto screen = std::make_shared<ScreenSceneSource>();
        auto camera = std::make_shared<ModuleCamera>();
        camera->setSceneSource(screen);
        PenSettings pen;
        pen.holdMs = kEarlyLiftMs;
        auto bus = std::make_shared<SimulatedBackend>();
        module = std::make_shared<SimulatedModule>(ModuleGeneration::Older, "older-cancel",
                                                   olderSettings(GetParam().major, GetParam().minor), camera,
                                                   ModuleSurroundings{screen, nullptr, nullptr, pen});
        bus->addModule(module);
        rig = std::make_unique<OlderControllerRig>(bus, module);
        ASSERT_TRUE(rig->connect());
    }

    T3MainCtrl& ctrl() { return rig->controller(); }
    CalibDlg& window() { return *rig->controller().calibDlg; }
    std::uint32_t lastCommand() const
    {
        const std::vector<std::uint32_t> codes = actedOn(module->receivedCommands());
        return codes.empty() ? 0 : codes.back();
    }

    MessageBoxRecorder boxes;
    std::shared_ptr<SimulatedModule> module;
    std::unique_ptr<OlderControllerRig> rig;
};

TEST_P(OlderCancelInAWait, OnlyTheCancelReachesTheModuleAndNothingIsCalibrated)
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

        std::vector<std::uint32_t> cancel{CMD_STOP_TRACKING};
        if (wait.step == T3MainCtrl::kManualMarks)
            cancel.insert(cancel.begin(), CMD_MC_CANCEL);
        EXPECT_EQ(actedOn(module->receivedCommands(), sentBefore), cancel);
        const OlderCalibrationState older = module->state().older;
        EXPECT_FALSE(older.autoCheck.has_value()) << "the module was sent the marks' positions";
        EXPECT_FALSE(older.manualCheck.has_value()) << "the module was sent the marks' positions";
        EXPECT_FALSE(older.parameters.has_value());
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kIdle);
        EXPECT_FALSE(window().isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OlderCancelInAWait,
    ::testing::Values(
        RunKind{"AutoFirmware40", 40, 0, startAuto, {kShown, kWhitePainted, kPatternPainted}},
        RunKind{"AutoFirmware3005", 30, 5, startAuto, {kShown, kWhitePainted, kPatternPainted}},
        RunKind{"AutoFirmware3007", 30, 7, startAuto, {kShown, kWhitePainted, kPatternPainted, kBeforeImages}},
        RunKind{"Manual", 40, 0, startManual, {kShown, kMarkRepainted}}),
    [](const ::testing::TestParamInfo<RunKind>& info) { return std::string(info.param.name); });

}  // namespace
