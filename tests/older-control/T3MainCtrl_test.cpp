// Orlim3Setup's controller through the real older link against the simulated older module: the
// firmware types, the images of the host case, the converter, the manual run's end by the user,
// mark ends outside a run, and deleting the controller while an image comes in.
#include "tests/older-control/OlderControllerRig.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OSXUtil.h"
#include "setup-older/CalibDlg.h"
#include "setup-older/link/CamDevCtrl.h"
#include "tests/control/MessageBoxRecorder.h"

#include <QKeyEvent>

#include <opencv2/core.hpp>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::MessageBoxRecorder;
using oldertest::OlderControllerRig;
using oldertest::olderSettings;
using oldertest::spinUntil;

namespace {

constexpr auto kModulePatience = std::chrono::milliseconds(10000);

// The codes of the commands the module received (first copies only), in order.
std::vector<std::uint32_t> receivedCodes(const SimulatedModule& module)
{
    std::vector<std::uint32_t> codes;
    for (const ReceivedCommand& command : module.receivedCommands()) {
        if (!command.copy)
            codes.push_back(command.code);
    }
    return codes;
}

size_t firstCopies(const SimulatedModule& module, std::uint32_t code)
{
    size_t n = 0;
    for (const ReceivedCommand& command : module.receivedCommands(code))
        n += command.copy ? 0 : 1;
    return n;
}

// An image of size bytes whose pixel (row, column) has bytesPerPixel bytes: the grey value
// (row + 3 x column) mod 256 first, then bytes that differ from it.
std::vector<unsigned char> imageBytes(int bytesPerPixel, int size)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(size), 0);
    for (int i = 0; i * bytesPerPixel < size; ++i) {
        const int row = i / kCaptureWidth;
        const int column = i % kCaptureWidth;
        const auto grey = static_cast<unsigned char>(row + 3 * column);
        for (int b = 0; b < bytesPerPixel && i * bytesPerPixel + b < size; ++b)
            bytes[static_cast<size_t>(i * bytesPerPixel + b)] = b == 0 ? grey : static_cast<unsigned char>(~grey + b);
    }
    return bytes;
}

cv::Mat expectedGrey()
{
    cv::Mat grey(kCaptureHeight, kCaptureWidth, CV_8UC1);
    for (int row = 0; row < kCaptureHeight; ++row) {
        for (int column = 0; column < kCaptureWidth; ++column)
            grey.at<unsigned char>(row, column) = static_cast<unsigned char>(row + 3 * column);
    }
    return grey;
}

bool sameImage(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

}  // namespace

TEST(OlderT3MainCtrl, TheFirmwareVersionGivesTheDeviceTypeAndWhoComputesTheAutoCalibration)
{
    struct Case {
        const char* version;
        eDeviceType type;
        int subType;
        bool moduleComputes;
    };
    const Case cases[] = {
        {"40.00", DEVICE_TYPE_1, 0, true}, {"40.17", DEVICE_TYPE_1, 0, true}, {"30.05", DEVICE_TYPE_2, 1, true},
        {"30.07", DEVICE_TYPE_2, 2, false}, {"30.5", DEVICE_TYPE_2, 1, true},  {"30.6", DEVICE_TYPE_2, 2, false},
        {"51.12", DEVICE_NONE, 0, true},    {"", DEVICE_NONE, 0, true},
    };
    OlderControllerRig rig;
    T3MainCtrl& controller = rig.controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        QString passedOn;
        eDeviceType passedType = DEVICE_NONE;
        const QMetaObject::Connection connection =
            QObject::connect(&controller, &T3MainCtrl::sigSetFWVersion, [&](const QString& text, eDeviceType type) {
                passedOn = text;
                passedType = type;
            });
        // A type-2 sub-type stays until the next type-2 version or the loss of the module.
        controller.slotSetFWVersion("30.00");
        controller.slotSetFWVersion(c.version);
        QObject::disconnect(connection);
        EXPECT_EQ(passedOn, QString(c.version));
        EXPECT_EQ(passedType, c.type);
        EXPECT_EQ(controller.currentDeviceType(), c.type);
        if (c.type == DEVICE_TYPE_2) {
            EXPECT_EQ(controller.currentDeviceSubType(), c.subType);
        }
        EXPECT_EQ(controller.processACinFW(), c.moduleComputes);
    }
}

TEST(OlderT3MainCtrl, TheConnectedModuleReportsItsFirmwareAndOptions)
{
    ModuleSettings settings = olderSettings(30, 7);
    settings.options = {1, 0, 1, 0};
    OlderControllerRig rig(settings);
    std::vector<int> options;
    QObject::connect(&rig.controller(), &T3MainCtrl::sigSetFWOption,
                     [&](unsigned char ceiling, unsigned char rear, unsigned char finger) {
                         options = {ceiling, rear, finger};
                     });
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(rig.controller().currentDeviceType(), DEVICE_TYPE_2);
    EXPECT_EQ(rig.controller().currentDeviceSubType(), 2);
    ASSERT_TRUE(spinUntil([&] { return !options.empty(); }));
    EXPECT_EQ(options, (std::vector<int>{1, 0, 1}));
}

// The host case's images as the link hands them over, in every size, with no module connected
// (the controller's commands are dropped): only the two image sizes are taken, two bytes per
// pixel keep the first, and the fit runs after image 2 only.
TEST(OlderT3MainCtrl, HostCaseImagesAreTakenInTheirTwoSizesOnly)
{
    OlderControllerRig rig;
    rig.module().unplug();
    T3MainCtrl& controller = rig.controller();
    MessageBoxRecorder boxes;
    controller.slotSetFWVersion("30.07");
    controller.StartAutoCalibration(RESOLUTION_WXGA);
    ASSERT_EQ(controller.calibrationStep(), T3MainCtrl::kBlackExposure);
    for (std::uint32_t answer : {RES_AC_BLACK_END, RES_AC_WHITE_END, RES_AC_PATTERN_END, RES_AC_RESULT_GENERATE_END})
        controller.slotACNextStep(AutoStepEvent::answer(answer));
    ASSERT_EQ(controller.calibrationStep(), T3MainCtrl::kImages);

    const cv::Mat grey = expectedGrey();
    for (int size : {kCaptureBytes - 1, 3 * kCaptureBytes, 4 * kCaptureBytes, 2 * kCaptureBytes + 2}) {
        std::vector<unsigned char> bytes = imageBytes(2, size);
        controller.slotNewACImageReceived(bytes.data(), size);
        EXPECT_EQ(cv::countNonZero(controller.acImage(1)), 0) << size << " bytes are not an image";
    }
    std::vector<unsigned char> pairs = imageBytes(2, 2 * kCaptureBytes);
    controller.slotNewACImageReceived(pairs.data(), static_cast<int>(pairs.size()));
    EXPECT_TRUE(sameImage(controller.acImage(1), grey)) << "the first byte of each pair";
    EXPECT_EQ(controller.calibrationStep(), T3MainCtrl::kImages) << "image 2 is asked for";
    EXPECT_TRUE(boxes.boxes().empty());

    std::vector<unsigned char> single = imageBytes(1, kCaptureBytes);
    controller.slotNewACImageReceived(single.data(), kCaptureBytes);
    EXPECT_TRUE(sameImage(controller.acImage(2), grey));
    // The recognition finds no screen in these images: the run ends with the failure box.
    EXPECT_EQ(controller.calibrationStep(), T3MainCtrl::kIdle);
    EXPECT_FALSE(controller.calibDlg->isVisible());
    ASSERT_TRUE(spinUntil([&] { return !boxes.boxes().empty(); }));
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.boxes()[0].text, rig.language().getMessageBoxStr(13));
}

TEST(OlderT3MainCtrl, AnImageInTheFirmwareCaseIsIgnored)
{
    OlderControllerRig rig;
    rig.module().unplug();
    T3MainCtrl& controller = rig.controller();
    controller.slotSetFWVersion("30.05");
    controller.StartAutoCalibration(RESOLUTION_XGA);
    for (std::uint32_t answer : {RES_AC_BLACK_END, RES_AC_WHITE_END})
        controller.slotACNextStep(AutoStepEvent::answer(answer));
    ASSERT_EQ(controller.calibrationStep(), T3MainCtrl::kPatternExposure);
    std::vector<unsigned char> bytes = imageBytes(1, kCaptureBytes);
    controller.slotNewACImageReceived(bytes.data(), kCaptureBytes);
    EXPECT_EQ(controller.calibrationStep(), T3MainCtrl::kPatternExposure);
    EXPECT_EQ(cv::countNonZero(controller.acImage(1)), 0);
    EXPECT_EQ(cv::countNonZero(controller.acImage(2)), 0);
    controller.slotCaliDlgWorkingDone(false);
}

TEST(OlderT3MainCtrl, TheConverterTakesFourBytesOrOneBytePerPixel)
{
    const cv::Mat grey = expectedGrey();
    for (int bytesPerPixel : {1, 4}) {
        SCOPED_TRACE(bytesPerPixel);
        std::vector<unsigned char> bytes = imageBytes(bytesPerPixel, bytesPerPixel * kCaptureBytes);
        cv::Mat image = cv::Mat::zeros(kCaptureHeight, kCaptureWidth, CV_8UC1);
        T3MainCtrl::ConvertToIplMonoImage(bytes.data(), static_cast<int>(bytes.size()), image);
        EXPECT_TRUE(sameImage(image, grey));
    }
    for (int size : {2 * kCaptureBytes, kCaptureBytes + 1, 0}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> bytes = imageBytes(2, std::max(size, 1));
        cv::Mat image(kCaptureHeight, kCaptureWidth, CV_8UC1, cv::Scalar(7));
        T3MainCtrl::ConvertToIplMonoImage(bytes.data(), size, image);
        EXPECT_EQ(cv::countNonZero(image != 7), 0) << "left unchanged";
    }
}

TEST(OlderT3MainCtrl, EscapeInAManualRunCancelsItThenStopsTrackingAndLeavesTheDockAlone)
{
    OlderControllerRig rig(olderSettings(30, 5));
    ASSERT_TRUE(rig.connect());
    T3MainCtrl& controller = rig.controller();
    SimulatedModule& module = rig.module();
    // The user holds the pen away from the marks: nothing is pressed.
    PenSettings pen;
    pen.misses = true;
    module.setPenSettings(pen);
    ASSERT_TRUE(module.waitUntilHandled(kModulePatience));
    module.clearReceivedCommands();

    controller.StartManualCalibration();
    EXPECT_EQ(controller.calibrationStep(), T3MainCtrl::kManualMarks);
    EXPECT_TRUE(controller.calibDlg->isVisible());
    EXPECT_EQ(OSXUtil::presentationOptions(), 0);
    ASSERT_TRUE(module.waitForCommands(CMD_MC_PATTERN_START, 1, kModulePatience));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(controller.calibDlg, &escape);
    EXPECT_EQ(controller.calibrationStep(), T3MainCtrl::kIdle);
    EXPECT_FALSE(controller.calibDlg->isVisible());
    ASSERT_TRUE(module.waitForCommands(CMD_STOP_TRACKING, 1, kModulePatience));
    ASSERT_TRUE(module.waitUntilHandled(kModulePatience));
    EXPECT_EQ(receivedCodes(module),
              (std::vector<std::uint32_t>{CMD_MC_START, CMD_MC_PATTERN_START, CMD_MC_CANCEL, CMD_STOP_TRACKING}));
    EXPECT_EQ(OSXUtil::presentationOptions(), 0);
}

TEST(OlderT3MainCtrl, EscapeInAnAutoRunOnlyStopsTracking)
{
    OlderControllerRig rig(olderSettings(40, 0));
    ASSERT_TRUE(rig.connect());
    T3MainCtrl& controller = rig.controller();
    SimulatedModule& module = rig.module();
    ASSERT_TRUE(module.waitUntilHandled(kModulePatience));
    controller.StartAutoCalibration(RESOLUTION_WXGA);
    ASSERT_TRUE(module.waitForCommands(CMD_AC_BLACK_START, 1, kModulePatience));
    module.clearReceivedCommands();
    controller.slotCaliDlgWorkingDone(false);
    EXPECT_EQ(controller.calibrationStep(), T3MainCtrl::kIdle);
    ASSERT_TRUE(module.waitForCommands(CMD_STOP_TRACKING, 1, kModulePatience));
    EXPECT_EQ(firstCopies(module, CMD_MC_CANCEL), 0u);
    EXPECT_EQ(firstCopies(module, CMD_MC_END), 0u);
}

// An auto run whose module answers at once (its result, its images made), before the second copy
// of the command has gone: the module acts on each command once, and the run ends with one
// failure box (the module sees the fixed test picture, not the pattern: its check answers 0, the
// host's recognition fails).
TEST(OlderT3MainCtrl, EachAutoCommandIsTakenOnceAndTheRunEndsOnce)
{
    struct Case {
        int minor;
        std::vector<std::uint32_t> commands;
    };
    const Case cases[] = {
        {5, {CMD_AC_BLACK_START, CMD_AC_WHITE_START, CMD_AC_PATTERN_START, CMD_AC_PATTERN_CENTER}},
        {7, {CMD_AC_BLACK_START, CMD_AC_WHITE_START, CMD_AC_PATTERN_START, CMD_AC_RESULT_GENERATE, CMD_AC_SENDIMG,
             CMD_AC_SENDIMG}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minor);
        OlderControllerRig rig(olderSettings(30, c.minor));
        ASSERT_TRUE(rig.connect());
        T3MainCtrl& controller = rig.controller();
        SimulatedModule& module = rig.module();
        ASSERT_TRUE(module.waitUntilHandled(kModulePatience));
        module.clearReceivedCommands();
        MessageBoxRecorder boxes;
        controller.StartAutoCalibration(RESOLUTION_WXGA);
        ASSERT_TRUE(spinUntil([&] { return !boxes.boxes().empty(); }, 30000));
        EXPECT_EQ(controller.calibrationStep(), T3MainCtrl::kIdle);
        ASSERT_TRUE(module.waitUntilHandled(kModulePatience));
        spinUntil([] { return false; }, 500);
        EXPECT_EQ(boxes.boxes().size(), 1u);
        std::vector<std::uint32_t> sent;
        for (std::uint32_t code : receivedCodes(module)) {
            if (code != CMD_SETUP_ALIVE && code != CMD_AC_SENDIMG_PART)
                sent.push_back(code);
        }
        EXPECT_EQ(sent, c.commands);
    }
}

// A mark end the module sends after the run has ended (the pen lifted after Escape) must not
// restart its manual stage.
TEST(OlderT3MainCtrl, AMarkEndOutsideAManualRunSendsNothing)
{
    OlderControllerRig rig(olderSettings(40, 0));
    ASSERT_TRUE(rig.connect());
    T3MainCtrl& controller = rig.controller();
    SimulatedModule& module = rig.module();
    ASSERT_TRUE(module.waitUntilHandled(kModulePatience));
    module.clearReceivedCommands();
    ASSERT_EQ(controller.calibrationStep(), T3MainCtrl::kIdle);
    for (bool next : {false, true}) {
        controller.calibDlg->setMCNext(next);
        int mark = 3;
        controller.slotMCNextStep(&mark, static_cast<int>(sizeof mark));
    }
    controller.slotSetFWVersion("40.00");
    controller.StartAutoCalibration(RESOLUTION_WXGA);  // and in an auto run
    int mark = 0;
    controller.slotMCNextStep(&mark, static_cast<int>(sizeof mark));
    controller.slotCaliDlgWorkingDone(false);
    ASSERT_TRUE(module.waitForCommands(CMD_STOP_TRACKING, 1, kModulePatience));
    ASSERT_TRUE(module.waitUntilHandled(kModulePatience));
    EXPECT_EQ(firstCopies(module, CMD_MC_PATTERN_START), 0u);
    EXPECT_EQ(firstCopies(module, CMD_MC_PATTERN_CENTER), 0u);
}

// The link's shutdown runs nested event loops while image reports still come in; the image
// buffers outlive it.
TEST(OlderT3MainCtrl, DeletingTheControllerWhileAnImageComesInEndsCleanly)
{
    OlderControllerRig rig(olderSettings(30, 7));
    ASSERT_TRUE(rig.connect());
    T3MainCtrl& controller = rig.controller();
    SimulatedModule& module = rig.module();
    // Slow reports: the image is still coming in when the controller goes.
    module.setReportPace(std::chrono::microseconds(500));
    controller.StartAutoCalibration(RESOLUTION_WXGA);
    // The GUI thread runs the sequence meanwhile.
    ASSERT_TRUE(spinUntil([&] { return firstCopies(module, CMD_AC_SENDIMG) > 0; }));
    ASSERT_TRUE(spinUntil([&] { return module.imageReportsSent(ModuleInterface::Command) > 100; }));
    EXPECT_EQ(controller.calibrationStep(), T3MainCtrl::kImages);
    rig.deleteController();
    EXPECT_TRUE(module.waitForCommands(CMD_START_TRACKING, 1, kModulePatience)) << "the module tracks again";
}
