// The controller through the real module link against the simulated newer module: what it takes
// from the opening exchange (firmware, options, the previous point-offset record), the live relay,
// and the calibration window it owns.
#include "tests/control/ControllerRig.h"
#include "tests/support/ScopedVariable.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "simulator/ImageSceneSource.h"
#include "simulator/ModuleCamera.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryFile>

#include <opencv2/core.hpp>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::ControllerRig;
using controltest::spinUntil;
using testsupport::ScopedVariable;

namespace {

// An EEPROM block holding a previous point-offset record; all 25 pairs are filled, so the count
// alone says how many the controller takes.
struct StoredRecord {
    std::int32_t count;
    unsigned short width, height;
    unsigned char ceiling, rear, lens, environment;

    std::array<unsigned char, kEepromSize> block() const
    {
        std::array<unsigned char, kEepromSize> bytes{};
        writeI32(bytes.data() + kEepromOffsetCountOffset, count);
        for (int i = 0; i < kMaxPointOffsets; ++i) {
            writeF32(bytes.data() + kEepromOffsetsOffset + 8 * i, pairX(i));
            writeF32(bytes.data() + kEepromOffsetsOffset + 8 * i + 4, pairY(i));
        }
        writeU16(bytes.data() + kEepromWidthOffset, width);
        writeU16(bytes.data() + kEepromHeightOffset, height);
        bytes[kEepromCeilingOffset] = ceiling;
        bytes[kEepromRearOffset] = rear;
        bytes[kEepromLensOffset - 1] = 0x77;  // the byte between rear and lens, not part of the record
        bytes[kEepromLensOffset] = lens;
        bytes[kEepromEnvironmentOffset] = environment;
        return bytes;
    }
    static float pairX(int i) { return 0.25f + static_cast<float>(i); }
    static float pairY(int i) { return -1.5f - 2.0f * static_cast<float>(i); }
};

// A seeded random scene, so that every live report carries different bytes.
std::shared_ptr<ModuleCamera> cameraOnRandomScene()
{
    cv::Mat scene(800, 1280, CV_8UC1);
    cv::RNG rng(7);
    rng.fill(scene, cv::RNG::UNIFORM, 0, 256);
    auto camera = std::make_shared<ModuleCamera>();
    camera->setSceneSource(std::make_shared<ImageSceneSource>(scene));
    return camera;
}

// The grey frame an RGB888 live image shows, or an empty matrix when its channels differ.
cv::Mat greyOf(const QImage& image)
{
    if (image.format() != QImage::Format_RGB888)
        return cv::Mat();
    const cv::Mat rgb(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.constBits()),
                      static_cast<size_t>(image.bytesPerLine()));
    cv::Mat channels[3];
    cv::split(rgb, channels);
    if (cv::countNonZero(channels[0] != channels[1]) != 0 || cv::countNonZero(channels[0] != channels[2]) != 0)
        return cv::Mat();
    return channels[0].clone();
}

bool sameImage(const cv::Mat& a, const cv::Mat& b)
{
    return !a.empty() && a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

}  // namespace

TEST(T3MainCtrl, TakesFirmwareOptionsAndPreviousRecordFromTheModule)
{
    struct Case {
        const char* firmware;
        const char* options;
        StoredRecord record;
        eDeviceType type;
        int firmwareNumber;
        int offsets;
        std::vector<int> optionBytes;
    };
    const Case cases[] = {
        {"51.12", "1,0,1,3", {3, 1280, 800, 1, 0, 3, 0x5A}, DEVICE_TYPE_1, 12, 3, {1, 0, 1, 3}},
        {"51.05", "0,1,0,1", {0, 1920, 1080, 0, 1, 1, 0}, DEVICE_TYPE_1, 0, 0, {0, 1, 0, 1}},
        // A "50." version keeps the number it finds: 10 after construction.
        {"50.07", "0,0,1,4", {-1, 1366, 768, 1, 1, 4, 3}, DEVICE_TYPE_1, 10, 0, {0, 0, 1, 4}},
        {"40.00", "1,1,0,0", {40, 1024, 768, 0, 0, 2, 0xFF}, DEVICE_NONE, 10, 25, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        QTemporaryFile eeprom;
        ASSERT_TRUE(eeprom.open());
        const auto block = c.record.block();
        eeprom.write(reinterpret_cast<const char*>(block.data()), static_cast<qint64>(block.size()));
        eeprom.flush();
        const ScopedVariable firmware(kFirmwareVariable, c.firmware);
        const ScopedVariable options(kOptionsVariable, c.options);
        const ScopedVariable record(kEepromVariable, QFile::encodeName(eeprom.fileName()));

        ControllerRig rig(settingsFromEnvironment(ModuleGeneration::Newer));
        QSignalSpy versions(&rig.controller(), &T3MainCtrl::sigSetFWVersion);  // emitted on this thread
        QSignalSpy optionSignals(&rig.controller(), &T3MainCtrl::sigSetFWOption);
        ASSERT_TRUE(rig.connect());
        ASSERT_TRUE(spinUntil([&] { return versions.count() == 1 && optionSignals.count() == 1; }));

        EXPECT_EQ(versions.at(0).at(0).toString(), c.firmware);
        std::vector<int> bytes;
        for (const QVariant& v : optionSignals.at(0))
            bytes.push_back(v.value<unsigned char>());
        EXPECT_EQ(bytes, c.optionBytes);
        T3MainCtrl& controller = rig.controller();
        EXPECT_EQ(controller.currentDeviceType(), c.type);
        EXPECT_EQ(controller.firmwareNumber(), c.firmwareNumber);

        const CalibResultBlock& taken = controller.previousPointOffsets();
        EXPECT_EQ(taken.nPointTweak, c.offsets);
        for (int i = 0; i < kMaxPointOffsets; ++i) {
            const bool stored = i < c.offsets;
            EXPECT_EQ(taken.asPointTweak[i].x, stored ? StoredRecord::pairX(i) : 0.0f) << "pair " << i;
            EXPECT_EQ(taken.asPointTweak[i].y, stored ? StoredRecord::pairY(i) : 0.0f) << "pair " << i;
        }
        EXPECT_EQ(taken.nScreenWidth, c.record.width);
        EXPECT_EQ(taken.nScreenHeight, c.record.height);
        EXPECT_EQ(taken.bCeilingMount, c.record.ceiling);
        EXPECT_EQ(taken.bRearScreen, c.record.rear);
        EXPECT_EQ(taken.eLensType, c.record.lens);
        EXPECT_EQ(taken.bEnvReserved, c.record.environment);

        if (c.firmwareNumber == 12) {
            // A later "50." version keeps the number a "51." version set; anything else is unknown.
            controller.slotSetFWVersion("50.03");
            EXPECT_EQ(controller.firmwareNumber(), 12);
            EXPECT_EQ(controller.currentDeviceType(), DEVICE_TYPE_1);
            controller.slotSetFWVersion("52.12");
            EXPECT_EQ(controller.currentDeviceType(), DEVICE_NONE);
        }
    }
}

TEST(T3MainCtrl, RelaysLiveFramesWithOneRequestOutstanding)
{
    ControllerRig rig({}, cameraOnRandomScene());
    ASSERT_TRUE(rig.connect());
    SimulatedModule& module = rig.module();
    struct Relayed {
        cv::Mat shown;    // what the relayed image shows, grey
        cv::Mat sent;     // the frame the module sent last
        size_t requests;  // CMD_SENDFRAME the module had received by then
    };
    std::vector<Relayed> relayed;
    QObject receiver;
    QObject::connect(&rig.controller(), &T3MainCtrl::sigUpdateAlignImage, &receiver, [&](QImage image) {
        EXPECT_EQ(image.size(), QSize(kLiveWidth, kLiveHeight));
        relayed.push_back({greyOf(image), module.lastLiveFrame(), module.receivedCommands(CMD_SENDFRAME).size()});
    });
    constexpr size_t kFrames = 12;
    rig.controller().StartSendFrame();
    ASSERT_TRUE(spinUntil([&] { return relayed.size() >= kFrames; }));
    rig.controller().StopSendFrame();

    for (size_t i = 0; i < relayed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(sameImage(relayed[i].shown, relayed[i].sent)) << "relayed image differs from the camera's frame";
        // Frame i answered request i; the next request follows only after the frame was handed on.
        EXPECT_EQ(relayed[i].requests, i + 1);
    }
    EXPECT_FALSE(sameImage(relayed[0].sent, relayed[1].sent)) << "each frame is a new exposure";

    const size_t requests = module.receivedCommands(CMD_SENDFRAME).size();
    spinUntil([] { return false; }, 600);
    EXPECT_EQ(module.receivedCommands(CMD_SENDFRAME).size(), requests) << "a request after the live view ended";
    EXPECT_TRUE(rig.controller().moduleLink()->isReceiveTaskRunning()) << "the command interface is read again";
}

TEST(T3MainCtrl, DropsALiveFrameOfAnotherSize)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.connect());
    QSignalSpy images(&rig.controller(), &T3MainCtrl::sigUpdateAlignImage);
    CamDevCtrl::stopSendFrame = 0;  // as while the live view runs
    std::vector<unsigned char> frame(kCaptureBytes, 0x40);
    for (int size : {kCaptureBytes, kLiveFrameBytes - 1, 0})
        rig.controller().slotNewFrameReceived(frame.data(), size);
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(images.count(), 0);
    EXPECT_TRUE(rig.module().receivedCommands(CMD_SENDFRAME).empty()) << "a dropped frame asks for no next one";

    rig.controller().slotNewFrameReceived(frame.data(), kLiveFrameBytes);
    EXPECT_EQ(images.count(), 1);
    EXPECT_TRUE(rig.module().waitForCommands(CMD_SENDFRAME, 1, std::chrono::milliseconds(linktest::kPatienceMs)));
    CamDevCtrl::stopSendFrame = 1;
}

TEST(T3MainCtrl, OwnsTheCalibrationWindowUnlessTheOwnerDeletesItFirst)
{
    {
        ControllerRig rig;
        const QPointer<CalibDlg> window = rig.controller().calibDlg;
        ASSERT_FALSE(window.isNull());
        EXPECT_FALSE(window->isVisible()) << "created hidden";
        rig.deleteController();
        EXPECT_TRUE(window.isNull());
    }
    // The owner's shutdown order: the window goes first, the controller leaves it alone (the
    // sanitizer build sees a second deletion).
    ControllerRig rig;
    delete rig.controller().calibDlg;
    rig.controller().calibDlg = nullptr;
    rig.deleteController();
}
