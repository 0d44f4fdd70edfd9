// Manual calibration and tuning from end to end on an X server of the test's own size: the real
// controller and calibration window, and the simulated module whose camera and pen look at the
// screen. Each case points the module's camera at the screen through a known model and checks
// what the module was sent against that model.
#include "tests/control/ControllerRig.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "simulator/CalibrationFrame.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ScreenSceneSource.h"
#include "simulator/ScreenTouchInjector.h"
#include "tests/engine/SyntheticPattern.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::ControllerRig;
using controltest::spinUntil;

namespace {

// Firmware number of the simulated module (51.12): lens 3 takes its current preset.
constexpr int kFirmware = 12;
// Longest wait for one calibration, ms: 20 marks at about a second each, the auto stage's
// recognition and fit, the touch check; generous for sanitizer builds.
constexpr int kRunPatienceMs = 180000;

struct Mounting {
    const char* name;
    int ceiling, rear;
};
constexpr Mounting kTableFront{"table front", 0, 0};
constexpr Mounting kTableRear{"table rear", 0, 1};
constexpr Mounting kCeilingFront{"ceiling front", 1, 0};
constexpr Mounting kCeilingRear{"ceiling rear", 1, 1};

// The true lens of a module: its type's preset moved a little, as one lens differs from another.
RadialLens trueLens(int lens, double shift)
{
    RadialLens l = CameraModel::lensPreset(lens, kFirmware);
    l.cx += 4.0 * shift;
    l.cy -= 3.0 * shift;
    l.k1 *= 1.0 + 0.03 * shift;
    l.k2 *= 1.0 - 0.03 * shift;
    l.k3 *= 1.0 + 0.02 * shift;
    return l;
}

// What one run left: the parameters the module holds, and how the pen and the link went.
struct RunRecord {
    StoredCalibration stored;
    int presses = 0;      // RES_MC_PATTERN_DONE: the pen pressed a mark and the module recorded it
    int askedMarks = 0;   // CMD_MC_PATTERN_START
    double penWorst = 0;  // farthest press from its mark, window pixels
};

// One module on the screen of the test program and one controller, shared by its cases (opening
// and closing the module takes seconds). GUI thread.
class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        screen = std::make_shared<ScreenSceneSource>();
        // The simulated user as by default: pen noise 0.5 px, the pen held beyond the window's
        // acceptance of a mark.
        const PenSettings pen;
        auto module = std::make_shared<SimulatedModule>(
            ModuleGeneration::Newer, "end-to-end", ModuleSettings{}, std::make_shared<ModuleCamera>(),
            ModuleSurroundings{screen, std::make_shared<ScreenTouchInjector>(), nullptr, pen});
        auto backend = std::make_shared<SimulatedBackend>();
        backend->addModule(module);
        rig = new ControllerRig(backend, module);
        ASSERT_TRUE(rig->connect());
    }
    static void TearDownTestSuite()
    {
        delete rig;
        rig = nullptr;
        screen.reset();
    }
    void SetUp() override { ASSERT_NE(rig, nullptr); }

    static T3MainCtrl& ctrl() { return rig->controller(); }
    static CalibDlg& dlg() { return *ctrl().calibDlg; }
    static SimulatedModule& module() { return rig->module(); }
    static cv::Size screenSize()
    {
        const cv::Mat grab = screen->scene();
        return grab.size();
    }

    // The module's camera on a mounting of the screen, through a lens of this type, and the
    // controller's window set up for the mounting and lens as the owner does it.
    static CameraModel aim(int lens, const Mounting& m, double lensShift)
    {
        const cv::Size size = screenSize();
        CameraModel table;
        EXPECT_TRUE(CameraModel::fromCorners(trueLens(lens, lensShift), CameraModel::standardCorners(), size.width,
                                             size.height, &table));
        const CameraModel truth = table.mounted(m.ceiling != 0, m.rear != 0);
        auto camera = std::make_shared<ModuleCamera>(truth);
        camera->setSceneSource(screen);
        module().setImageSource(camera);
        dlg().ceiling = m.ceiling;
        dlg().rear = m.rear;
        dlg().lens = static_cast<eLens>(lens);
        return truth;
    }

    // Runs one calibration from start until the controller is idle again, after the module was
    // sent its parameters. False when that does not happen in time.
    static bool run(const std::function<void()>& start, RunRecord* record)
    {
        module().clearReceivedCommands();
        QObject receiver;
        int presses = 0;
        QObject::connect(ctrl().moduleLink(), &CamDevCtrl::sigMCDone, &receiver, [&] { ++presses; });
        start();
        const bool done = spinUntil(
            [&] {
                return ctrl().calibrationStep() == T3MainCtrl::kIdle
                       && !module().receivedCommands(CMD_SET_CALIB_PARAMETER).empty();
            },
            kRunPatienceMs);
        if (!done)
            return false;
        // The module answers the parameters with an auto step: the run went through the touch
        // check, whose two touches land where they were sent. Its correction is the run's last
        // command and may still be on its way to the module.
        EXPECT_TRUE(spinUntil([] { return module().state().fixCoord.received; }));
        const ModuleState state = module().state();
        if (!state.calibration)
            return false;
        EXPECT_EQ(module().receivedCommands(CMD_SEND_COORD).size(), 2u);
        EXPECT_EQ(state.fixCoord.mode, 0);
        record->stored = *state.calibration;
        record->presses = presses;
        record->askedMarks = static_cast<int>(module().receivedCommands(CMD_MC_PATTERN_START).size());
        return true;
    }

    // How far each of the first count presses of the module's manual stage landed from the mark
    // the window showed for it.
    static double worstPress(int count)
    {
        const ModuleState state = module().state();
        const Point2D32f* marks = dlg().getCornersWPtr();
        double worst = 0.0;
        for (int k = 0; k < count; ++k) {
            const cv::Point2d pressed = state.manual.pressedAt[static_cast<size_t>(k)];
            worst = std::max(worst, cv::norm(pressed - cv::Point2d(marks[k].x, marks[k].y)));
        }
        return worst;
    }

    // How far the stored parameters lie from the truth in the calibration's frame, over the span
    // of the first count marks of the window.
    static MapError mapError(const RunRecord& r, const CameraModel& truth, int count)
    {
        const CalibrationFrame frame{r.stored.ceiling != 0, r.stored.rear != 0, r.stored.windowWidth,
                                     r.stored.windowHeight};
        const CameraModel expected = frame.calibrationOf(truth);
        const ReferenceMap reference = [&expected](cv::Point2d camera, cv::Point2d* window) {
            *window = expected.cameraToWindow(camera);
            return std::isfinite(window->x) && std::isfinite(window->y);
        };
        return compareWithReference(r.stored.params.data(), reference, r.stored.windowWidth, r.stored.windowHeight,
                                    dlg().getCornersWPtr(), count);
    }

    // The manual calibration of every lens on one mounting.
    static void manualOnEveryLens(const Mounting& m)
    {
        const cv::Size size = screenSize();
        for (int lens = 1; lens <= 4; ++lens) {
            SCOPED_TRACE(testing::Message() << "lens " << lens << ", " << m.name);
            const CameraModel truth = aim(lens, m, lens % 2 ? 1.0 : -1.0);
            RunRecord r;
            ASSERT_TRUE(run([] { ctrl().StartManualCalibration(); }, &r));
            EXPECT_EQ(g_val.nCalibResult, 1);
            EXPECT_EQ(r.stored.offsetCount, 0) << "a manual run sends no point offsets";
            EXPECT_EQ(r.stored.ceiling, m.ceiling);
            EXPECT_EQ(r.stored.rear, m.rear);
            EXPECT_EQ(r.stored.lens, lens);
            EXPECT_EQ(cv::Size(r.stored.windowWidth, r.stored.windowHeight), size);
            const double pen = worstPress(16);
            const MapError e = mapError(r, truth, 16);
            std::printf("[ manual %dx%d lens %d %-13s ] marks' span: worst %.2f px, RMS %.2f px; %d presses for %d "
                        "marks asked, farthest press %.2f px from its mark\n",
                        size.width, size.height, lens, m.name, e.spanWorst, e.spanRms, r.presses, r.askedMarks, pen);
            EXPECT_LT(e.spanWorst, 2.0);
            EXPECT_LT(pen, 3.0);
        }
    }

    // A tuning run on a lens and mounting, then an auto calibration with the same lens, which
    // starts from the offsets the tuning run stored.
    static void tuningThenAuto(int lens, const Mounting& m)
    {
        const cv::Size size = screenSize();
        const CameraModel truth = aim(lens, m, lens % 2 ? -1.0 : 1.0);
        RunRecord r;
        ASSERT_TRUE(run([] { ctrl().StartSemiAutoCalibration(); }, &r));
        ASSERT_EQ(g_val.nCalibResult, 1);
        ASSERT_EQ(r.stored.offsetCount, 20);

        // The module's point of each id is that of the mark pressed where the pattern drew the id.
        Point2D32f autoMarks[kMaxMarks];
        InitialCalibration(size.width, size.height, true, autoMarks);
        const Point2D32f* stageMarks = dlg().getCornersWPtr();
        const ModuleState state = module().state();
        for (int id = 0; id < 20; ++id) {
            const Point2D32f drawn = autoMarks[drawnPosition(id, m.ceiling, m.rear)];
            const Point2D32f* pressed = std::find(stageMarks, stageMarks + 20, drawn);
            ASSERT_NE(pressed, stageMarks + 20) << "id " << id;
            const cv::Point2f seen = state.manual.camera[static_cast<size_t>(pressed - stageMarks)];
            EXPECT_EQ(r.stored.offsets[static_cast<size_t>(id)], seen - g_val.asCenterOfPatternsOrg[id]) << "id " << id;
        }
        const CalibResultBlock& previous = ctrl().previousPointOffsets();
        EXPECT_EQ(previous.nPointTweak, 20);
        EXPECT_EQ(previous.eLensType, lens);
        EXPECT_EQ(previous.bCeilingMount, m.ceiling);
        EXPECT_EQ(previous.bRearScreen, m.rear);
        EXPECT_EQ(previous.bEnvReserved, 0);
        EXPECT_EQ(cv::Size(previous.nScreenWidth, previous.nScreenHeight), size);
        for (int i = 0; i < kMaxMarks; ++i)
            EXPECT_EQ(previous.asPointTweak[i], i < 20 ? r.stored.offsets[static_cast<size_t>(i)] : cv::Point2f())
                << "pair " << i;
        const double pen = worstPress(20);
        const MapError e = mapError(r, truth, 20);
        double largest = 0.0;
        for (int i = 0; i < 20; ++i)
            largest = std::max(largest, cv::norm(r.stored.offsets[static_cast<size_t>(i)]));
        std::printf("[ tuning %dx%d lens %d %-13s ] marks' span: worst %.2f px, RMS %.2f px; %d presses for %d marks "
                    "asked, farthest press %.2f px from its mark; largest offset %.2f camera px\n",
                    size.width, size.height, lens, m.name, e.spanWorst, e.spanRms, r.presses, r.askedMarks, pen,
                    largest);
        EXPECT_LT(e.spanWorst, 2.0);
        EXPECT_LT(pen, 3.0);

        RunRecord next;
        ASSERT_TRUE(run([] { ctrl().StartAutoCalibration(); }, &next));
        EXPECT_EQ(g_val.nCalibResult, 1);
        EXPECT_EQ(g_val.nPointTweak, 20);
        int found = 0;
        for (int id = 0; id < 20; ++id) {
            EXPECT_EQ(g_val.asPointTweak[id], previous.asPointTweak[id]) << "id " << id;
            const cv::Point2f centre = g_val.asCenterOfPatternsOrg[id];
            if (!(centre.x > 3.0f && centre.y > 3.0f))
                continue;  // not recognised this time: nothing to move
            ++found;
            const cv::Point2f moved = g_val.asCenterOfPatternsTwk[id] - centre;
            EXPECT_LT(cv::norm(moved - previous.asPointTweak[id]), 1e-3) << "id " << id;
        }
        const MapError after = mapError(next, truth, 20);
        std::printf("[ auto   %dx%d lens %d %-13s ] with those offsets, %d of 20 marks recognised: marks' span "
                    "worst %.2f px, RMS %.2f px\n",
                    size.width, size.height, lens, m.name, found, after.spanWorst, after.spanRms);
    }

    static ControllerRig* rig;
    static std::shared_ptr<ScreenSceneSource> screen;
};

ControllerRig* EndToEnd::rig = nullptr;
std::shared_ptr<ScreenSceneSource> EndToEnd::screen;

TEST_F(EndToEnd, ManualTableFront)
{
    manualOnEveryLens(kTableFront);
}

TEST_F(EndToEnd, ManualTableRear)
{
    manualOnEveryLens(kTableRear);
}

TEST_F(EndToEnd, ManualCeilingFront)
{
    manualOnEveryLens(kCeilingFront);
}

TEST_F(EndToEnd, ManualCeilingRear)
{
    manualOnEveryLens(kCeilingRear);
}

TEST_F(EndToEnd, TuningLens1TableFront)
{
    tuningThenAuto(1, kTableFront);
}

TEST_F(EndToEnd, TuningLens2CeilingFront)
{
    tuningThenAuto(2, kCeilingFront);
}

TEST_F(EndToEnd, TuningLens3TableRear)
{
    tuningThenAuto(3, kTableRear);
}

}  // namespace
