// The controller's manual calibration through the real module link and calibration window: the
// module's answers are handed to the controller as the link delivers them on the GUI thread, and
// what it sends is read from the simulated module's record of commands.
#include "tests/control/ControllerRig.h"
#include "tests/control/MessageBoxRecorder.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/control/SortPointMaps.h"
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OSXUtil.h"
#include "simulator/CalibrationFrame.h"
#include "simulator/CameraModel.h"

#include <QLabel>
#include <QTest>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace ModuleProtocol;
using controltest::ControllerRig;
using controltest::MessageBoxRecorder;
using controltest::spinUntil;
using simulator::CalibrationFrame;
using simulator::CameraModel;

namespace {

constexpr int kManualMarks = 16;

double f64At(const std::vector<unsigned char>& bytes, int offset)
{
    double value = 0.0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The module's point list: 25 (f32 x, f32 y) pairs by mark index, as DAT_MC_INPUT_POINT carries it.
using PointList = std::array<unsigned char, kInputPointLength>;

PointList pointList(const std::vector<cv::Point2f>& points)
{
    PointList bytes{};
    for (size_t k = 0; k < points.size(); ++k) {
        writeF32(bytes.data() + 8 * k, points[k].x);
        writeF32(bytes.data() + 8 * k + 4, points[k].y);
    }
    return bytes;
}

// One controller and module for the whole suite (opening and closing the module takes seconds);
// each test starts on an idle controller with the default mounting and lens 3.
class ManualCalibration : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        language.loadLanguageData(LANG_ENU + 1);
        rig = new ControllerRig();
        ASSERT_TRUE(rig->connect());
    }
    static void TearDownTestSuite()
    {
        delete rig;
        rig = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(rig, nullptr);
        dlg().ceiling = 0;
        dlg().rear = 0;
        dlg().lens = LENS_3;
        rig->module().clearReceivedCommands();
    }
    void TearDown() override
    {
        ctrl().slotCaliDlgWorkingDone(false);
        OSXUtil::changeSetting(true);
    }

    static T3MainCtrl& ctrl() { return rig->controller(); }
    static CalibDlg& dlg() { return *ctrl().calibDlg; }
    static CamDevCtrl& link() { return *ctrl().moduleLink(); }
    static simulator::SimulatedModule& module() { return rig->module(); }

    // The module's answers, as the link hands them on.
    void markRecorded() { emit link().sigMCDone(); }
    void markEnd(int mark)
    {
        int index = mark;
        emit link().sigMCNextStep(&index, static_cast<int>(sizeof index));
    }
    void points(PointList bytes, int length = kInputPointLength)
    {
        emit link().sigMCNextStep(reinterpret_cast<int*>(bytes.data()), length);
    }
    // The window's end of the acceptance animation, without waiting for it.
    void accepted() { emit dlg().sigMCNextStepPointer(); }

    // The marks from..to-1 recorded, accepted and ended in the normal order.
    void walkMarks(int from, int to)
    {
        for (int k = from; k < to; ++k) {
            markRecorded();
            accepted();
            markEnd(k);
        }
    }

    std::vector<std::uint32_t> codes()
    {
        std::vector<std::uint32_t> out;
        for (const simulator::ReceivedCommand& c : module().receivedCommands())
            out.push_back(c.code);
        return out;
    }
    std::vector<int> askedMarks()
    {
        std::vector<int> out;
        for (const simulator::ReceivedCommand& c : module().receivedCommands(CMD_MC_PATTERN_START))
            out.push_back(c.payload.size() == 4 ? readI32(c.payload.data()) : -1);
        return out;
    }

    MessageBoxRecorder boxes;  // closes and records the result boxes
    static LanguageData language;
    static ControllerRig* rig;
};

LanguageData ManualCalibration::language;
ControllerRig* ManualCalibration::rig = nullptr;

TEST_F(ManualCalibration, AsksForEachMarkOnceTheWindowAcceptedIt)
{
    ctrl().StartManualCalibration();
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{CMD_MC_START, CMD_SET_IMAGE_REVERSE, CMD_MC_PATTERN_START}));
    const std::vector<simulator::ReceivedCommand> sent = module().receivedCommands();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_GE(sent[1].at - sent[0].at, std::chrono::milliseconds(200));
    EXPECT_GE(sent[2].at - sent[1].at, std::chrono::milliseconds(200));
    EXPECT_EQ(askedMarks(), std::vector<int>{0});
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kManualMarks);
    EXPECT_TRUE(dlg().isVisible());
    EXPECT_NE(OSXUtil::presentationOptions(), 0);

    std::vector<int> expected{0};
    for (int k = 0; k < kManualMarks; ++k) {
        SCOPED_TRACE(k);
        markRecorded();
        // The window's own acceptance animation moves on to the next mark.
        ASSERT_TRUE(spinUntil([&] { return dlg().getCount() == k + 1; }));
        EXPECT_EQ(askedMarks(), expected) << "asked before the mark ended";
        markEnd(k);
        if (k + 1 < kManualMarks)
            expected.push_back(k + 1);
        EXPECT_EQ(askedMarks(), expected);
    }
    EXPECT_EQ(codes().back(), CMD_MC_GET_INPUT_POINT);
    EXPECT_EQ(module().receivedCommands(CMD_MC_GET_INPUT_POINT).size(), 1u);
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kManualPoints);
}

TEST_F(ManualCalibration, MarkEndBeforeTheAnimationEndedRepeatsTheMark)
{
    ctrl().StartManualCalibration();
    walkMarks(0, 2);
    markRecorded();
    markEnd(2);  // the pen lifted while the arcs still grow
    EXPECT_EQ(askedMarks(), (std::vector<int>{0, 1, 2, 2}));
    // The arcs were stopped: the window does not move on by itself.
    QTest::qWait(400);
    EXPECT_EQ(dlg().getCount(), 2);

    walkMarks(2, 3);
    EXPECT_EQ(askedMarks(), (std::vector<int>{0, 1, 2, 2, 3}));
}

TEST_F(ManualCalibration, GoingBackAsksForThePreviousMarkAgain)
{
    ctrl().StartManualCalibration();
    QTest::keyClick(&dlg(), Qt::Key_Backspace);
    EXPECT_EQ(dlg().getCount(), 0);
    EXPECT_EQ(askedMarks(), std::vector<int>{0});

    walkMarks(0, 5);
    ASSERT_EQ(askedMarks().back(), 5);
    QTest::keyClick(&dlg(), Qt::Key_Delete);
    EXPECT_EQ(dlg().getCount(), 4);
    EXPECT_EQ(askedMarks().back(), 4);
    const QRect mark4 = MarkerRect(dlg().getCornersWPtr()[4]);
    auto* marker = dlg().findChild<QLabel*>("label");
    EXPECT_TRUE(spinUntil([&] { return marker->geometry() == mark4; }, 2000));

    // The stage goes on from there: mark 4 again, then 5.
    walkMarks(4, 5);
    EXPECT_EQ(askedMarks(), (std::vector<int>{0, 1, 2, 3, 4, 5, 4, 5}));
}

TEST_F(ManualCalibration, GoingBackFromBeyondTheLastMarkShowsTheMarkerOnItAgain)
{
    ctrl().StartManualCalibration();
    walkMarks(0, kManualMarks - 1);
    // The last mark is accepted, which takes the marker away; the pen has not lifted yet.
    markRecorded();
    accepted();
    auto* marker = dlg().findChild<QLabel*>("label");
    ASSERT_FALSE(marker->isVisible());
    QTest::keyClick(&dlg(), Qt::Key_Delete);
    EXPECT_EQ(dlg().getCount(), kManualMarks - 1);
    EXPECT_TRUE(marker->isVisible());
    EXPECT_EQ(marker->geometry(), MarkerRect(dlg().getCornersWPtr()[kManualMarks - 1]));
    EXPECT_EQ(askedMarks().back(), kManualMarks - 1);

    // The stage goes on from there: the last mark again, then the points.
    walkMarks(kManualMarks - 1, kManualMarks);
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kManualPoints);
}

TEST_F(ManualCalibration, GoingBackOutsideTheMarksDoesNothing)
{
    ctrl().StartManualCalibration();
    walkMarks(0, kManualMarks);
    ASSERT_EQ(ctrl().calibrationStep(), T3MainCtrl::kManualPoints);
    const size_t sent = codes().size();
    emit dlg().sigMCPrevStepPointer();
    EXPECT_EQ(dlg().getCount(), kManualMarks);
    EXPECT_EQ(codes().size(), sent);
}

// Each mounting pairs window mark (row a, column b) with the module's point of the mark it turns
// or mirrors, and the fit finds the camera's map in the frame of the turned ids: each camera
// point lands on the turned place of the mark that was pressed, not a third of a pixel beside it.
TEST_F(ManualCalibration, FitsThePointsPairedByTheMounting)
{
    struct Case {
        int ceiling, rear;
        eLens lens;
    };
    const Case cases[] = {{0, 0, LENS_3}, {0, 1, LENS_1}, {1, 0, LENS_2}, {1, 1, LENS_4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ceiling " << c.ceiling << " rear " << c.rear << " lens " << c.lens);
        dlg().ceiling = c.ceiling;
        dlg().rear = c.rear;
        dlg().lens = c.lens;
        module().clearReceivedCommands();
        ctrl().StartManualCalibration();
        walkMarks(0, kManualMarks);
        ASSERT_EQ(ctrl().calibrationStep(), T3MainCtrl::kManualPoints);

        int w = 0, h = 0;
        dlg().getWindowSize(&w, &h);
        CameraModel truth;
        ASSERT_TRUE(CameraModel::fromCorners(CameraModel::lensPreset(c.lens, 12), CameraModel::standardCorners(), w, h,
                                             &truth));
        truth = truth.mounted(c.ceiling != 0, c.rear != 0);
        // The pen on mark k of the window's order, as the mounted camera sees it.
        const Point2D32f* corners = dlg().getCornersWPtr();
        std::vector<cv::Point2f> seen;
        for (int k = 0; k < kManualMarks; ++k) {
            cv::Point2d camera;
            ASSERT_TRUE(truth.windowToCamera(cv::Point2d(corners[k].x, corners[k].y), &camera));
            seen.emplace_back(camera);
        }
        points(pointList(seen));

        ASSERT_EQ(g_val.nCalibResult, 1);
        EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kParametersSent);
        const auto sent = module().receivedCommands(CMD_SET_CALIB_PARAMETER);
        ASSERT_EQ(sent.size(), 1u);
        const std::vector<unsigned char>& payload = sent[0].payload;
        ASSERT_EQ(payload.size(), static_cast<size_t>(kCalibPayloadSize));
        EXPECT_EQ(payload[kCalibCeilingOffset], c.ceiling);
        EXPECT_EQ(payload[kCalibRearOffset], c.rear);
        EXPECT_EQ(payload[kCalibLensOffset], c.lens);
        EXPECT_EQ(readU16(payload.data() + kCalibWidthOffset), w);
        EXPECT_EQ(readU16(payload.data() + kCalibHeightOffset), h);
        EXPECT_EQ(readI32(payload.data() + kCalibOffsetCountOffset), 0);

        double params[ModuleProtocol::kCalibParamCount];
        for (int i = 0; i < ModuleProtocol::kCalibParamCount; ++i)
            params[i] = f64At(payload, 8 * i);
        CalibrationWide fitted;
        fitted.setParameters(params);
        const CameraModel expected = CalibrationFrame{c.ceiling != 0, c.rear != 0, w, h}.calibrationOf(truth);
        for (int a = 0; a < 4; ++a) {
            for (int b = 0; b < 4; ++b) {
                const int row = c.ceiling ? 3 - a : a;
                const int column = c.ceiling != c.rear ? 3 - b : b;
                const cv::Point2f& camera = g_val.asCenterOfPatternsTwk[4 * a + b];
                EXPECT_EQ(camera, seen[static_cast<size_t>(4 * column + row)]) << "mark " << a << ", " << b;
                double x = 0, y = 0;
                fitted.CalPosition(camera.x, camera.y, &x, &y);
                const cv::Point2d target = expected.cameraToWindow(camera);
                EXPECT_NEAR(x, target.x, 0.02) << "mark " << a << ", " << b;
                EXPECT_NEAR(y, target.y, 0.02) << "mark " << a << ", " << b;
            }
        }
        // The module answers with a manual report: the run ends, without a touch check.
        markEnd(0);
        EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kIdle);
        EXPECT_FALSE(dlg().isVisible());
        EXPECT_EQ(OSXUtil::presentationOptions(), 0);
        EXPECT_TRUE(module().receivedCommands(CMD_SEND_COORD).empty());
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

TEST_F(ManualCalibration, RejectedFitCancelsAndKeepsThePreviousRecord)
{
    std::array<unsigned char, kEepromSize> eeprom{};
    writeI32(eeprom.data() + kEepromOffsetCountOffset, 2);
    writeF32(eeprom.data() + kEepromOffsetsOffset, 1.5f);
    writeF32(eeprom.data() + kEepromOffsetsOffset + 12, -2.5f);
    writeU16(eeprom.data() + kEepromWidthOffset, 1920);
    eeprom[kEepromLensOffset] = LENS_3;
    ctrl().slotSetPrevTweak(eeprom.data());
    const CalibResultBlock before = ctrl().previousPointOffsets();

    ctrl().StartManualCalibration();
    walkMarks(0, kManualMarks);
    module().clearReceivedCommands();
    points(PointList{});  // nothing seen: the fit does not run
    EXPECT_EQ(g_val.nCalibResult, 0);
    EXPECT_EQ(codes(), std::vector<std::uint32_t>{CMD_MC_CANCEL});
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kIdle);
    EXPECT_FALSE(dlg().isVisible());
    EXPECT_EQ(OSXUtil::presentationOptions(), 0);
    const CalibResultBlock& after = ctrl().previousPointOffsets();
    EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.boxes()[0].title, "Orlim3");
    EXPECT_EQ(boxes.boxes()[0].text, "Calibration failed. Please try again.");
}

TEST_F(ManualCalibration, PointListOfAnotherLengthOrAnUnknownMountingLeavesTheRunWaiting)
{
    ctrl().StartManualCalibration();
    walkMarks(0, kManualMarks);
    const size_t sent = codes().size();
    points(PointList{}, kInputPointLength - 8);
    markEnd(3);
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kManualPoints);

    dlg().ceiling = 2;
    points(PointList{});
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kManualPoints);
    EXPECT_EQ(codes().size(), sent);
    EXPECT_TRUE(dlg().isVisible());
}

TEST_F(ManualCalibration, EscapeWhileMarksAreSteppedCancelsTheModulesStage)
{
    ctrl().StartManualCalibration();
    walkMarks(0, 3);
    module().clearReceivedCommands();
    QTest::keyClick(&dlg(), Qt::Key_Escape);
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{CMD_MC_CANCEL, CMD_STOP_TRACKING}));
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kIdle);
    EXPECT_FALSE(dlg().isVisible());
    EXPECT_EQ(OSXUtil::presentationOptions(), 0);

    // After the points were asked for, the module's stage is over: only tracking is stopped.
    ctrl().StartManualCalibration();
    walkMarks(0, kManualMarks);
    module().clearReceivedCommands();
    ctrl().slotCaliDlgWorkingDone(false);
    EXPECT_EQ(codes(), std::vector<std::uint32_t>{CMD_STOP_TRACKING});
}

TEST_F(ManualCalibration, EscapeInAnAutoStepOnlyStopsTracking)
{
    ctrl().StartAutoCalibration();
    ASSERT_EQ(ctrl().calibrationStep(), T3MainCtrl::kBlackExposure);
    module().clearReceivedCommands();
    QTest::keyClick(&dlg(), Qt::Key_Escape);
    // The end of the black exposure comes and is ignored.
    QTest::qWait(300);
    EXPECT_EQ(codes(), std::vector<std::uint32_t>{CMD_STOP_TRACKING});
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kIdle);
    EXPECT_FALSE(dlg().isVisible());
}

TEST_F(ManualCalibration, UnknownFirmwareStartsNothing)
{
    ctrl().slotSetFWVersion("52.12");
    ctrl().StartManualCalibration();
    EXPECT_TRUE(codes().empty());
    EXPECT_FALSE(dlg().isVisible());
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kIdle);
    ctrl().slotSetFWVersion("51.12");
}

TEST_F(ManualCalibration, SortMapOfTheRun)
{
    MAX_CORNERS_WIDE_MC = 16;
    EXPECT_EQ(ctrl().GetMCSortPointMap(false, 0, 1), idxMap_MC_16_Table_Rear.data());
    EXPECT_EQ(ctrl().GetMCSortPointMap(true, 1, 0), idxMap_SemiAutoCalib_Ceiling_Front.data());
    MAX_CORNERS_WIDE_MC = 25;
    EXPECT_EQ(ctrl().GetMCSortPointMap(false, 1, 1), idxMap_MC_25_Ceiling_Rear.data());
    MAX_CORNERS_WIDE_MC = 0;
    EXPECT_EQ(ctrl().GetMCSortPointMap(false, 0, 0), nullptr);
    EXPECT_EQ(ctrl().GetMCSortPointMap(true, 0, 0), idxMap_SemiAutoCalib_Table_Front.data());
    EXPECT_EQ(ctrl().GetMCSortPointMap(true, 0, 2), nullptr);
}

}  // namespace
