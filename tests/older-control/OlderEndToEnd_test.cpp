// Orlim3Setup's calibrations from end to end on an X server of the test's own size (--screen=WxH):
// the real controller and calibration window, and the simulated older module as a tester sets it
// up through its environment (firmware, its camera's true view), its camera looking at the X
// server's screen and its user pressing the marks it sees there. Each test name picks one
// firmware (or manual case) so that the ctest entries run side by side.
#include "tests/control/MessageBoxRecorder.h"
#include "tests/older-control/OlderControllerRig.h"
#include "tests/older-engine/OlderViews.h"
#include "tests/support/CameraText.h"
#include "tests/support/ScopedVariable.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OSXUtil.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "setup-older/CalibDlg.h"
#include "setup-older/engine/ACResultBlock.h"
#include "setup-older/link/CamDevCtrl.h"
#include "simulator/CalibrationSettings.h"
#include "simulator/SimulatedBackend.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::MessageBoxRecorder;
using older_views::Pose;
using oldertest::OlderControllerRig;
using oldertest::spinUntil;
using testsupport::cameraText;
using testsupport::ScopedVariable;

namespace {

// Accuracy asked of the module's check of the positions and of the host's stored calibration
// against the map its method defines, window pixels.
constexpr double kTolerancePx = 2.0;
// Longest wait for one calibration, ms: 25 marks at about a second each.
constexpr int kRunPatienceMs = 60000;

struct Mounting {
    const char* name;
    int ceiling, rear;
};

struct AutoCase {
    int width, height;
    Mounting mounting;
    Pose pose;  // against the reference view: dx, dy (pixels), rotation (degrees), scale
    double lensShift;
};

// Two mountings on each screen size; each firmware runs them all.
const AutoCase kAutoCases[] = {
    {1280, 800, {"table front", 0, 0}, {6, -4, 0.5, 1.01}, 0.5},
    {1280, 800, {"ceiling rear", 1, 1}, {-5, 5, -0.4, 0.99}, -0.5},
    {1920, 1080, {"table rear", 0, 1}, {8, 6, 0.6, 1.0}, 0.5},
    {1920, 1080, {"ceiling front", 1, 0}, {-6, -6, -0.5, 1.01}, -1.0},
};

// The projector resolution that shows a window of this size one to one.
eResolution resolutionOf(int width)
{
    return width >= 1920 ? RESOLUTION_FHD : RESOLUTION_WXGA;
}

CameraModel trueCamera(const AutoCase& c)
{
    const int resolution = resolutionOf(c.width);
    const CameraModel projector =
        older_views::projectorView(resolution, older_views::moduleLens(resolution, c.lensShift), c.pose);
    const CameraModel table = older_views::windowView(projector, resolution, c.width, c.height);
    return older_views::mountedView(table, c.width, c.height, c.mounting.ceiling, c.mounting.rear);
}

// The simulated older module as the environment sets it up, and the real controller on it.
std::unique_ptr<OlderControllerRig> testerSetUp(const char* firmware, const CameraModel* truth)
{
    const ScopedVariable version(kOlderFirmwareVariable, firmware);
    std::optional<ScopedVariable> camera;
    if (truth)
        camera.emplace(kCameraVariable, QByteArray::fromStdString(cameraText(truth->params())));
    std::shared_ptr<SimulatedBackend> backend = backendForSelection("older");
    return std::make_unique<OlderControllerRig>(backend, backend->modules().at(0));
}

QRect screenRect()
{
    QRect screens[2];
    T2Utils::getWindowRectOfFirstTwoScreens(screens);
    return screens[0];
}

class OlderEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The presentation options are looked at throughout: nothing may hide the Dock.
        QObject::connect(&dockWatch, &QTimer::timeout,
                         [this] { dockTouched = dockTouched || OSXUtil::presentationOptions() != 0; });
        dockWatch.start(5);
    }

    // One auto calibration of each case for this screen size with the firmware.
    void runAutoTable(const char* firmware);

    QTimer dockWatch;
    bool dockTouched = false;
    MessageBoxRecorder boxes;
};

void OlderEndToEnd::runAutoTable(const char* firmware)
{
    const QRect screen = screenRect();
    int ran = 0;
    for (const AutoCase& c : kAutoCases) {
        if (c.width != screen.width() || c.height != screen.height())
            continue;
        ++ran;
        const std::string name =
            std::string(firmware) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.mounting.name;
        SCOPED_TRACE(name);
        const CameraModel truth = trueCamera(c);
        std::unique_ptr<OlderControllerRig> rig = testerSetUp(firmware, &truth);
        ASSERT_TRUE(rig->connect());
        T3MainCtrl& controller = rig->controller();
        SimulatedModule& module = rig->module();
        controller.calibDlg->ceiling = c.mounting.ceiling;
        controller.calibDlg->rear = c.mounting.rear;
        boxes.clear();
        const bool hostComputes = !controller.processACinFW();
        controller.StartAutoCalibration(resolutionOf(c.width));
        ASSERT_TRUE(spinUntil(
            [&] { return controller.calibrationStep() == T3MainCtrl::kIdle && !controller.calibDlg->isVisible(); },
            kRunPatienceMs));
        ASSERT_TRUE(module.waitUntilHandled(std::chrono::milliseconds(5000)));
        const OlderCalibrationState older = module.state().older;
        EXPECT_EQ(older.resolution, resolutionOf(c.width));
        const Point2D32f* marks = controller.calibDlg->getCornersWPtr();

        if (!hostComputes) {
            ASSERT_TRUE(older.autoCheck.has_value()) << "no positions received";
            const PatternCentreCheck& check = *older.autoCheck;
            EXPECT_EQ(check.width, c.width);
            EXPECT_EQ(check.height, c.height);
            EXPECT_EQ(check.ceiling, c.mounting.ceiling);
            EXPECT_EQ(check.rear, c.mounting.rear);
            ASSERT_EQ(static_cast<int>(check.positions.size()), MAX_CORNERS_WIDE_AC);
            // The module reads back exactly the window's marks, in the window's order.
            double sentOff = 0.0, worst = 0.0, sumSquares = 0.0;
            for (size_t m = 0; m < check.positions.size(); ++m) {
                sentOff = std::max(sentOff, std::hypot(check.positions[m].x - marks[m].x,
                                                        check.positions[m].y - marks[m].y));
                EXPECT_GE(check.errors[m], 0.0) << "mark " << m << " seen nowhere";
                worst = std::max(worst, check.errors[m]);
                sumSquares += check.errors[m] * check.errors[m];
            }
            EXPECT_LT(sentOff, 1e-3);
            std::printf("[ %-34s ] module's check, %zu positions against the discs seen: worst %.2f px, RMS %.2f px, "
                        "result %d\n",
                        name.c_str(), check.errors.size(), worst,
                        std::sqrt(sumSquares / std::max<size_t>(1, check.errors.size())), check.result);
            // Each position lies on the disc the module saw for it (the pattern draws each disc
            // about its mark rounded to a pixel), and the run ends without a box.
            EXPECT_LT(worst, kTolerancePx);
            EXPECT_EQ(check.result, 1);
            spinUntil([&] { return !boxes.boxes().empty(); }, 1000);
            EXPECT_TRUE(boxes.boxes().empty()) << "no failure box";
            EXPECT_FALSE(older.parameters.has_value()) << "the module computes; the host sends no parameters";
            continue;
        }

        EXPECT_EQ(older::g_val.nCalibResult, 1);
        EXPECT_TRUE(boxes.boxes().empty()) << "no failure box";
        EXPECT_FALSE(older.autoCheck.has_value()) << "the host computes; no positions are sent";
        ASSERT_TRUE(older.parameters.has_value()) << "no calibration stored";
        EXPECT_EQ(older.parameters->width, c.width);
        EXPECT_EQ(older.parameters->height, c.height);
        EXPECT_EQ(older.parameters->ceiling, c.mounting.ceiling);
        EXPECT_EQ(older.parameters->rear, c.mounting.rear);
        const double* stored = older.parameters->params.data();
        Point2D32f drawn[kMaxMarks];
        const cv::Mat scene = older_views::drawOlderPattern(c.width, c.height, c.mounting.ceiling, drawn);
        const MapError method = older_views::methodError(stored, truth, resolutionOf(c.width), c.mounting.ceiling,
                                                         c.mounting.rear, scene, marks, c.width, c.height);
        const MapError camera =
            older_views::cameraError(stored, truth, c.mounting.ceiling, c.mounting.rear, marks, c.width, c.height);
        std::printf("[ %-34s ] stored calibration, discs' span: against the method's map worst %.2f px, RMS %.2f px; "
                    "against the camera's own map worst %.2f px, RMS %.2f px\n",
                    name.c_str(), method.spanWorst, method.spanRms, camera.spanWorst, camera.spanRms);
        EXPECT_LT(method.spanWorst, kTolerancePx);
        // The method's own distance from the camera's map (the centroid of a disc's image is not
        // the image of its centre, and the fixed point offsets are made for the real module's
        // lens): 10 to 18 px worst in the engine's table; held here only against a gross error.
        EXPECT_LT(camera.spanWorst, 25.0);
    }
    EXPECT_GT(ran, 0) << "no case for a " << screen.width() << " x " << screen.height() << " screen";
    EXPECT_FALSE(dockTouched) << "the Dock and menu bar are never touched";
}

TEST_F(OlderEndToEnd, AutoFirmware40TheModuleComputes)
{
    runAutoTable("40.03");
}

TEST_F(OlderEndToEnd, AutoFirmware3005TheModuleComputes)
{
    runAutoTable("30.05");
}

TEST_F(OlderEndToEnd, AutoFirmware3007TheHostComputes)
{
    runAutoTable("30.07");
}

// A manual run on the screen: the module's user presses each mark as it appears, the last mark
// sends the marks' positions in the module's order, and the module answers with its check.
// shiftAfterLastPress moves the window's marks once the last mark was pressed, so that the
// positions sent miss the presses and the module answers 0.
struct ManualRun {
    const char* firmware;
    int marks;
    double shiftAfterLastPress;
    int result;
};

class OlderManualEndToEnd : public OlderEndToEnd, public ::testing::WithParamInterface<ManualRun> {};

TEST_P(OlderManualEndToEnd, TheModuleGetsThePositionsInItsOrderAndAnswers)
{
    const ManualRun run = GetParam();
    std::unique_ptr<OlderControllerRig> rig = testerSetUp(run.firmware, nullptr);
    ASSERT_TRUE(rig->connect());
    T3MainCtrl& controller = rig->controller();
    SimulatedModule& module = rig->module();
    int presses = 0;
    QObject::connect(controller.moduleLink(), &CamDevCtrl::sigMCDone, controller.calibDlg, [&] {
        if (++presses == run.marks && run.shiftAfterLastPress != 0.0) {
            for (int m = 0; m < run.marks; ++m)
                controller.calibDlg->getCornersWPtr()[m].x += static_cast<float>(run.shiftAfterLastPress);
        }
    });
    controller.StartManualCalibration();
    ASSERT_EQ(MAX_CORNERS_WIDE_MC, run.marks);
    ASSERT_TRUE(spinUntil([&] { return module.state().older.manualCheck.has_value(); }, kRunPatienceMs))
        << "marks done " << presses << ", window at mark " << controller.calibDlg->getCount();
    EXPECT_EQ(controller.calibrationStep(), T3MainCtrl::kIdle);
    EXPECT_FALSE(controller.calibDlg->isVisible()) << "hidden before the module's result";
    ASSERT_TRUE(module.waitUntilHandled(std::chrono::milliseconds(5000)));
    const PatternCentreCheck check = *module.state().older.manualCheck;
    EXPECT_EQ(check.result, run.result);
    ASSERT_EQ(static_cast<int>(check.positions.size()), run.marks);
    // The module reads the positions back into the window's order: each lies on its mark.
    double worst = 0.0;
    for (int m = 0; m < run.marks; ++m) {
        const Point2D32f mark = controller.calibDlg->getCornersWPtr()[m];
        worst = std::max(worst, std::hypot(check.positions[m].x - mark.x, check.positions[m].y - mark.y));
    }
    EXPECT_LT(worst, 1e-3);
    double worstPress = 0.0;
    for (double e : check.errors)
        worstPress = std::max(worstPress, e);
    std::printf("[ %s, %d marks ] module's check: farthest press %.2f px from its position, result %d\n", run.firmware,
                run.marks, worstPress, check.result);
    if (run.result == 1) {
        spinUntil([&] { return !boxes.boxes().empty(); }, 1000);
        EXPECT_TRUE(boxes.boxes().empty());
    } else {
        ASSERT_TRUE(spinUntil([&] { return !boxes.boxes().empty(); }));
        EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.boxes()[0].text, rig->language().getMessageBoxStr(13));
    }
    ASSERT_TRUE(module.waitForCommands(CMD_MC_END, 1, std::chrono::milliseconds(5000)))
        << "the link ends the module's manual stage";
    EXPECT_FALSE(dockTouched);
}

INSTANTIATE_TEST_SUITE_P(Runs, OlderManualEndToEnd,
                         ::testing::Values(ManualRun{"40.00", 25, 0.0, 1}, ManualRun{"30.05", 16, 0.0, 1},
                                           ManualRun{"30.07", 16, 12.0, 0}),
                         [](const ::testing::TestParamInfo<ManualRun>& info) {
                             return std::string(info.param.result ? "Type" : "FailingType")
                                    + std::to_string(info.param.marks == 25 ? 1 : 2);
                         });

}  // namespace
