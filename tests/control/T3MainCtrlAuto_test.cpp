// The controller's auto calibration through the real module link against the simulated newer
// module, whose camera looks at the (offscreen) screen with the calibration window on it: the
// order and timing of the commands, the captures it takes, the previous point-offset record,
// the failures and their boxes, Escape at every step, a module that answers twice, and the touch
// check with touches that the test delivers where it chooses.
#include "tests/control/ControllerRig.h"
#include "tests/control/MessageBoxRecorder.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/control/TouchCheck.h"
#include "T3SetupCtrl/engine/AutoCalibration.h"
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/PointOffsetTables.h"
#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OSXUtil.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "simulator/AnswerFaults.h"
#include "simulator/CameraModel.h"
#include "simulator/ImageSceneSource.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ScreenSceneSource.h"
#include "simulator/ScreenTouchInjector.h"
#include "simulator/TouchOutput.h"

#include <QEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::ControllerRig;
using controltest::MessageBoxRecorder;
using controltest::spinUntil;

namespace {

using Clock = std::chrono::steady_clock;

// The language of the boxes' texts.
constexpr int kEnglish = LANG_ENU + 1;
// Longest time from the host's request of a capture to its arrival at the module, ms: the request
// clears the 3.6 MB frame buffer first, slow in a sanitizer build.
constexpr double kRequestSlackMs = 10.0;
// Indexes of M14 and M25 in the message-box table.
constexpr int kM14 = 13;
constexpr int kM25 = 24;

// The simulated bus as the link sees it, where the module's answers of one code can be lost on
// the way to the host (a module that does not answer). Any thread.
class LossyBackend : public t3hid::HidBackend {
public:
    explicit LossyBackend(std::shared_ptr<SimulatedBackend> bus)
        : m_bus(std::move(bus))
    {
    }
    // Answers of this code are lost from now on; 0: none.
    void loseAnswers(std::uint32_t code) { m_lost->store(code); }

    int init() override { return m_bus->init(); }
    int exit() override { return m_bus->exit(); }
    std::vector<t3hid::hid_device_info> enumerate(unsigned short vendor, unsigned short product) override
    {
        return m_bus->enumerate(vendor, product);
    }
    std::unique_ptr<t3hid::HidConnection> openPath(const std::string& path) override
    {
        auto inner = m_bus->openPath(path);
        if (!inner)
            return nullptr;
        return std::make_unique<Connection>(std::move(inner), m_lost);
    }

private:
    class Connection : public t3hid::HidConnection {
    public:
        Connection(std::unique_ptr<t3hid::HidConnection> inner, std::shared_ptr<std::atomic<std::uint32_t>> lost)
            : m_inner(std::move(inner))
            , m_lost(std::move(lost))
        {
        }
        int write(const unsigned char* data, size_t length) override { return m_inner->write(data, length); }
        int readTimeout(unsigned char* data, size_t length, int milliseconds) override
        {
            for (;;) {
                const int read = m_inner->readTimeout(data, length, milliseconds);
                if (read < 8 || readU32(data) != m_lost->load())
                    return read;
            }
        }

    private:
        std::unique_ptr<t3hid::HidConnection> m_inner;
        std::shared_ptr<std::atomic<std::uint32_t>> m_lost;
    };

    std::shared_ptr<SimulatedBackend> m_bus;
    std::shared_ptr<std::atomic<std::uint32_t>> m_lost = std::make_shared<std::atomic<std::uint32_t>>(0);
};

// Where the module's test touches go: onto the screen through Qt's input path, stretched by a
// scale the test may change at any time, or nowhere while they are off. Any thread.
class StretchedTouches : public TouchOutput {
public:
    void setScale(std::optional<cv::Point2d> scale)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scale = scale;
    }
    void touch(cv::Point2d point) override
    {
        std::optional<cv::Point2d> scale;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            scale = m_scale;
        }
        if (scale)
            ScreenTouchInjector(*scale).touch(point);
    }

private:
    std::mutex m_mutex;  // guards m_scale
    std::optional<cv::Point2d> m_scale = cv::Point2d(1.0, 1.0);
};

// What the module's camera sees: the screen, through the standard view or a given model; or a
// fixed picture in front of the lens.
struct View {
    std::optional<CameraModel> model;  // none: the standard view of the screen
    cv::Mat coveredBy;                 // not empty: the camera sees only this
};

std::shared_ptr<ModuleCamera> cameraFor(const View& view)
{
    auto camera = view.model ? std::make_shared<ModuleCamera>(*view.model) : std::make_shared<ModuleCamera>();
    if (!view.coveredBy.empty())
        camera->setSceneSource(std::make_shared<ImageSceneSource>(view.coveredBy));
    else
        camera->setSceneSource(std::make_shared<ScreenSceneSource>());
    return camera;
}

QRect screenRect()
{
    QRect screens[2];
    T2Utils::getWindowRect(screens);
    return screens[0];
}

// The standard view of the screen moved `shift` camera pixels to the left.
CameraModel viewMovedLeft(double shift)
{
    const QRect screen = screenRect();
    std::array<cv::Point2d, 4> corners = CameraModel::standardCorners();
    for (cv::Point2d& c : corners)
        c.x -= shift;
    CameraModel model;
    EXPECT_TRUE(CameraModel::fromCorners(CameraModel::lensPreset(LENS_3, 12), corners, screen.width(), screen.height(),
                                         &model));
    return model;
}

// A view in which the screen lies wholly right of the camera's image.
CameraModel viewLookingAway()
{
    return viewMovedLeft(-1500.0);
}

double millisecondsBetween(const ReceivedCommand& a, const ReceivedCommand& b)
{
    return std::chrono::duration<double, std::milli>(b.at - a.at).count();
}

double readF64(const unsigned char* p)
{
    double value = 0.0;
    std::memcpy(&value, p, sizeof value);
    return value;
}

class AutoCalibration : public ::testing::Test {
protected:
    void SetUp() override { language.loadLanguageData(kEnglish); }
    void TearDown() override
    {
        rig.reset();
        OSXUtil::changeSetting(true);
    }

    // A connected controller on a module seeing `view`. The calibration window is set to lens 3,
    // table front.
    void connect(const View& view = {}, ModuleSettings settings = {})
    {
        auto bus = std::make_shared<SimulatedBackend>();
        module = std::make_shared<SimulatedModule>(ModuleGeneration::Newer, "auto", settings, cameraFor(view),
                                                   ModuleSurroundings{nullptr, touches, nullptr, {}});
        bus->addModule(module);
        backend = std::make_shared<LossyBackend>(bus);
        rig = std::make_unique<ControllerRig>(backend, module);
        ASSERT_TRUE(rig->connect());
        ASSERT_TRUE(
            spinUntil([&] { return ctrl().currentDeviceType() != DEVICE_NONE || settings.firmwareMajor != 51; }));
        window().lens = LENS_3;
        window().ceiling = 0;
        window().rear = 0;
        module->clearReceivedCommands();
    }

    T3MainCtrl& ctrl() { return rig->controller(); }
    CalibDlg& window() { return *rig->controller().calibDlg; }
    std::vector<ReceivedCommand> sent(std::uint32_t code) const { return module->receivedCommands(code); }

    // Waits for the run to end: idle, the window hidden.
    bool runEnds(int ms = linktest::kPatienceMs)
    {
        return spinUntil([&] { return ctrl().calibrationStep() == T3MainCtrl::kIdle && !window().isVisible(); }, ms);
    }
    bool reaches(int step)
    {
        return spinUntil([&] { return ctrl().calibrationStep() == step; });
    }
    // No box, or exactly the given boxes in this order.
    std::vector<QString> boxTexts() const
    {
        std::vector<QString> texts;
        for (const auto& box : boxes.boxes())
            texts.push_back(box.text);
        return texts;
    }
    QString message(int index) const { return language.getMessageBoxStr(index); }

    LanguageData language;
    MessageBoxRecorder boxes;
    std::shared_ptr<StretchedTouches> touches = std::make_shared<StretchedTouches>();
    std::shared_ptr<SimulatedModule> module;
    std::shared_ptr<LossyBackend> backend;
    std::unique_ptr<ControllerRig> rig;
};

TEST_F(AutoCalibration, NothingHappensWhileTheFirmwareIsUnknown)
{
    ModuleSettings unknown;
    unknown.firmwareMajor = 40;
    unknown.firmwareMinor = 0;
    ASSERT_NO_FATAL_FAILURE(connect({}, unknown));
    ASSERT_EQ(ctrl().currentDeviceType(), DEVICE_NONE);
    ctrl().StartAutoCalibration();
    ctrl().StartSemiAutoCalibration();
    spinUntil([] { return false; }, 300);
    EXPECT_TRUE(module->receivedCommands().empty());
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(OSXUtil::presentationOptions(), 0);
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kIdle);
    EXPECT_TRUE(boxes.boxes().empty());
}

// Records when the window was first painted after being shown.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) { window->installEventFilter(this); }
    std::optional<Clock::time_point> at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !at && static_cast<QWidget*>(watched)->isVisible())
            at = Clock::now();
        return false;
    }
};

TEST_F(AutoCalibration, WalksTheModuleThroughTheExposuresAndMeasuresEachCapture)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    // Reports 50 us apart: each capture takes about 100 ms, long beside the clocks' resolution.
    module->setReportPace(std::chrono::microseconds(50));
    FirstPaint paint(&window());
    ctrl().StartAutoCalibration();
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(OSXUtil::presentationOptions(), OSXUtil::kHideDock | OSXUtil::kHideMenuBar);
    ASSERT_TRUE(runEnds());

    const std::vector<ReceivedCommand> log = module->receivedCommands();
    std::vector<std::uint32_t> codes;
    for (const ReceivedCommand& c : log) {
        if (c.code != CMD_AC_SENDIMG && c.code != CMD_AC_SENDIMG_PART)
            codes.push_back(c.code);
    }
    const std::vector<std::uint32_t> expected = {CMD_SET_IMAGE_REVERSE, CMD_AC_BLACK_START,      CMD_AC_WHITE_START,
                                                 CMD_AC_PATTERN_START,  CMD_SET_CALIB_PARAMETER, CMD_SEND_COORD,
                                                 CMD_SEND_COORD,        CMD_SET_FIX_COORD_RATIO};
    EXPECT_EQ(codes, expected);

    const ReceivedCommand reverse = sent(CMD_SET_IMAGE_REVERSE).at(0);
    const ReceivedCommand black = sent(CMD_AC_BLACK_START).at(0);
    EXPECT_EQ(readI32(reverse.payload.data()), 0);
    ASSERT_TRUE(paint.at.has_value());
    EXPECT_LT(*paint.at, black.at) << "the black window is up before the module is asked to expose it";
    EXPECT_GE(millisecondsBetween(reverse, black), 199.0);
    EXPECT_EQ(black.payload, (std::vector<unsigned char>{0, 0, blackLevel(LENS_3, 12)}));
    EXPECT_LT(cv::mean(module->capturedImage(kImageKindBlack))[0] + 40.0,
              cv::mean(module->capturedImage(kImageKindWhite))[0])
        << "the camera saw the black screen dark and the white one bright";

    // Each exposure's milliseconds run from the request of the previous capture to its
    // completion: after the module's last block and before the command itself.
    const std::vector<ReceivedCommand> blocks = sent(CMD_AC_SENDIMG);
    const auto request = [&](int kind, int block) {
        const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const ReceivedCommand& c) {
            return c.payload.at(0) == kind && c.payload.at(1) == block;
        });
        EXPECT_NE(it, blocks.end()) << kind << " block " << block;
        return it == blocks.end() ? ReceivedCommand() : *it;
    };
    struct Measured {
        std::uint32_t code;
        int kind;
    };
    for (const Measured& m :
         {Measured{CMD_AC_WHITE_START, kImageKindBlack}, Measured{CMD_AC_PATTERN_START, kImageKindWhite}}) {
        SCOPED_TRACE(m.kind);
        const ReceivedCommand start = sent(m.code).at(0);
        const int ms = readI32(start.payload.data());
        const ReceivedCommand first = request(m.kind, 0);
        const ReceivedCommand closing = request(m.kind, kCaptureBlocks);
        // The host's clock starts before its request reaches the module (the request clears the
        // frame buffer first) and counts whole milliseconds.
        EXPECT_GE(ms, millisecondsBetween(first, closing) - 1.0);
        EXPECT_LE(ms, millisecondsBetween(first, start) + kRequestSlackMs);
        EXPECT_GT(ms, 50) << "a paced capture takes about 100 ms";
    }
    // The pattern capture waits 100 ms after the end of the pattern exposure.
    const ReceivedCommand patternStart = sent(CMD_AC_PATTERN_START).at(0);
    EXPECT_GE(millisecondsBetween(patternStart, request(kImageKindPattern, 0)),
              SimulatedModule::kExposureDelayMs + 99.0);

    EXPECT_EQ(g_val.nCalibResult, 1);
    const std::vector<unsigned char> payload = sent(CMD_SET_CALIB_PARAMETER).at(0).payload;
    ASSERT_EQ(payload.size(), static_cast<size_t>(kCalibPayloadSize));
    const QRect screen = screenRect();
    EXPECT_EQ(readU16(payload.data() + kCalibWidthOffset), screen.width());
    EXPECT_EQ(readU16(payload.data() + kCalibHeightOffset), screen.height());
    EXPECT_EQ(payload[kCalibLensOffset], LENS_3);
    EXPECT_EQ(readI32(payload.data() + kCalibOffsetCountOffset), 0) << "no offsets are sent";
    double params[kCalibParamCount];
    for (int i = 0; i < kCalibParamCount; ++i)
        params[i] = readF64(payload.data() + 8 * i);
    const int y = calcYThreshold(params, screen.width(), screen.height());
    std::array<unsigned char, kTrackingBlockSize> block;
    std::copy_n(payload.begin() + kTrackingBlockOffset, kTrackingBlockSize, block.begin());
    EXPECT_EQ(block, buildTrackingBlock(LENS_3, 12, y, y));

    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(OSXUtil::presentationOptions(), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(AutoCalibration, TakesCapturesOfOneOrTwoBytesPerPixelAndDropsEveryOtherSize)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    // The module never sends a capture: the test hands the controller its own.
    module->setCaptureFaults(ReportFaults().stallAfter(0));
    ctrl().StartAutoCalibration();
    ASSERT_TRUE(reaches(T3MainCtrl::kBlackCapture));

    // Pixel (row, column) of the test captures, and the byte that follows it in a two-byte one.
    const auto grey = [](int row, int column) { return static_cast<unsigned char>((row * 7 + column * 3) % 256); };
    std::vector<unsigned char> twoBytes(2 * kCaptureBytes);
    std::vector<unsigned char> oneByte(kCaptureBytes);
    cv::Mat expected(kCaptureHeight, kCaptureWidth, CV_8UC1);
    for (int row = 0; row < kCaptureHeight; ++row) {
        for (int column = 0; column < kCaptureWidth; ++column) {
            const size_t pixel = static_cast<size_t>(row) * kCaptureWidth + column;
            expected.at<unsigned char>(row, column) = grey(row, column);
            oneByte[pixel] = grey(row, column);
            twoBytes[2 * pixel] = grey(row, column);
            twoBytes[2 * pixel + 1] = static_cast<unsigned char>(255 - grey(row, column));
        }
    }
    std::vector<unsigned char> large(kFrameBufferBytes, 0x55);
    for (int size : {kCaptureBytes - 1, kCaptureBytes + 1, 0, -1, kFrameBufferBytes})
        ctrl().slotNewACImageReceived(large.data(), size);
    ctrl().slotNewACImageReceived(nullptr, kCaptureBytes);
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kBlackCapture) << "the run waits on";
    EXPECT_TRUE(sent(CMD_AC_WHITE_START).empty());

    ctrl().slotNewACImageReceived(twoBytes.data(), 2 * kCaptureBytes);
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kWhiteExposure);
    EXPECT_EQ(cv::countNonZero(ctrl().capture(kImageKindBlack) != expected), 0) << "the first byte of each pair";

    ASSERT_TRUE(reaches(T3MainCtrl::kWhiteCapture));
    ctrl().slotNewACImageReceived(oneByte.data(), kCaptureBytes);
    EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kPatternExposure);
    EXPECT_EQ(cv::countNonZero(ctrl().capture(kImageKindWhite) != expected), 0);
    EXPECT_EQ(sent(CMD_AC_WHITE_START).size(), 1u);
    EXPECT_EQ(sent(CMD_AC_PATTERN_START).size(), 1u);
}

// An EEPROM block holding a previous point-offset record of `count` pairs for `lens`.
std::array<unsigned char, kEepromSize> recordBlock(int count, eLens lens)
{
    std::array<unsigned char, kEepromSize> bytes{};
    writeI32(bytes.data() + kEepromOffsetCountOffset, count);
    for (int i = 0; i < count; ++i) {
        writeF32(bytes.data() + kEepromOffsetsOffset + 8 * i, 1.5f + static_cast<float>(i));
        writeF32(bytes.data() + kEepromOffsetsOffset + 8 * i + 4, -0.5f - static_cast<float>(i));
    }
    writeU16(bytes.data() + kEepromWidthOffset, 1920);  // neither size nor mounting decide
    writeU16(bytes.data() + kEepromHeightOffset, 1080);
    bytes[kEepromCeilingOffset] = 1;
    bytes[kEepromLensOffset] = static_cast<unsigned char>(lens);
    return bytes;
}

TEST_F(AutoCalibration, UsesThePreviousRecordOnlyForARunWithItsLens)
{
    struct Case {
        eLens recorded;
        eLens run;
        bool used;
    };
    const Case cases[] = {{LENS_3, LENS_3, true}, {LENS_3, LENS_1, false}, {LENS_4, LENS_4, false}};
    ASSERT_NO_FATAL_FAILURE(connect());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "record of lens " << c.recorded << ", run with lens " << c.run);
        // The record as the module's EEPROM block brings it.
        std::array<unsigned char, kEepromSize> block = recordBlock(3, c.recorded);
        ctrl().slotSetPrevTweak(block.data());
        window().lens = c.run;
        ctrl().StartAutoCalibration();
        ASSERT_TRUE(runEnds());
        if (c.used) {
            ASSERT_EQ(g_val.nPointTweak, 3);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(g_val.asPointTweak[i].x, 1.5f + static_cast<float>(i));
                EXPECT_EQ(g_val.asPointTweak[i].y, -0.5f - static_cast<float>(i));
            }
        } else {
            // The built-in offsets of the lens, table mode 1.
            ASSERT_EQ(g_val.nPointTweak, 20);
            const PointOffsetTable table = selectPointOffsetTable(c.run, 12, 1);
            for (int i = 0; i < 20; ++i) {
                EXPECT_EQ(g_val.asPointTweak[i].x, static_cast<float>(table.x[i])) << i;
                EXPECT_EQ(g_val.asPointTweak[i].y, static_cast<float>(table.y[i])) << i;
            }
        }
    }
}

TEST_F(AutoCalibration, APatternThatIsNotRecognisedEndsWithTheFailureBoxAndSendsNothing)
{
    struct Case {
        const char* name;
        View view;
        bool tuning;
    };
    const Case cases[] = {
        {"screen covered", {std::nullopt, cv::Mat(720, 1280, CV_8UC1, cv::Scalar(128))}, false},
        {"camera looking away", {viewLookingAway(), cv::Mat()}, false},
        {"tuning, screen covered", {std::nullopt, cv::Mat(720, 1280, CV_8UC1, cv::Scalar(128))}, true},
    };
    ASSERT_NO_FATAL_FAILURE(connect());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        module->setImageSource(cameraFor(c.view));
        module->clearReceivedCommands();
        boxes.clear();
        if (c.tuning)
            ctrl().StartSemiAutoCalibration();
        else
            ctrl().StartAutoCalibration();
        ASSERT_TRUE(runEnds());
        EXPECT_EQ(g_val.nCalibResult, 0);
        ASSERT_EQ(boxes.boxes().size(), 1u) << "only the failure box";
        const MessageBoxRecorder::Box& box = boxes.boxes()[0];
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.title, "Orlim3");
        EXPECT_EQ(box.text, message(kM14));
        EXPECT_EQ(box.text, "Calibration failed. Please try again.");
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_FALSE(box.hasParent);
        EXPECT_TRUE(sent(CMD_SET_CALIB_PARAMETER).empty());
        EXPECT_TRUE(sent(CMD_SEND_COORD).empty());
        EXPECT_TRUE(sent(CMD_SET_FIX_COORD_RATIO).empty());
        EXPECT_EQ(OSXUtil::presentationOptions(), 0);
    }
}

TEST_F(AutoCalibration, ACaptureThatCannotCompleteEndsTheRunWithTheFailureBoxAndNothingMoreSent)
{
    struct Case {
        int kind;
        int lossFrom;               // the step from which one report of every capture is lost
        std::uint32_t nextCommand;  // what the run would have sent after the capture
    };
    const Case cases[] = {
        {kImageKindBlack, T3MainCtrl::kIdle, CMD_AC_WHITE_START},
        {kImageKindWhite, T3MainCtrl::kWhiteExposure, CMD_AC_PATTERN_START},
        {kImageKindPattern, T3MainCtrl::kPatternExposure, CMD_SET_CALIB_PARAMETER},
    };
    ASSERT_NO_FATAL_FAILURE(connect());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        module->setCaptureFaults(ReportFaults());
        module->clearReceivedCommands();
        boxes.clear();
        // The module never sends report 5 of the capture: the link gives it up after its rounds
        // of re-requests.
        if (c.lossFrom == T3MainCtrl::kIdle)
            module->setCaptureFaults(ReportFaults().drop(5));
        ctrl().StartAutoCalibration();
        if (c.lossFrom != T3MainCtrl::kIdle) {
            ASSERT_TRUE(reaches(c.lossFrom));
            module->setCaptureFaults(ReportFaults().drop(5));
        }
        ASSERT_TRUE(runEnds());
        ASSERT_EQ(boxTexts(), std::vector<QString>{message(kM14)});
        EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(OSXUtil::presentationOptions(), 0);
        EXPECT_FALSE(sent(CMD_AC_SENDIMG_PART).empty()) << "the link re-requested the lost report";
        spinUntil([] { return false; }, 300);
        EXPECT_TRUE(sent(c.nextCommand).empty());
        EXPECT_TRUE(sent(CMD_SET_CALIB_PARAMETER).empty());
    }
    module->setCaptureFaults(ReportFaults());
}

TEST_F(AutoCalibration, ATuningRunOnAnIncompletePatternGoesOnAsAPlainOneAndSaysSoAfterTheTouchCheck)
{
    // The left column of marks lies off the camera's image; the other 16 are in view.
    ASSERT_NO_FATAL_FAILURE(connect({viewMovedLeft(300.0), cv::Mat()}));
    ctrl().StartSemiAutoCalibration();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(g_val.nCalibResult, 1);
    EXPECT_EQ(sent(CMD_SET_CALIB_PARAMETER).size(), 1u);
    ASSERT_EQ(sent(CMD_SET_FIX_COORD_RATIO).size(), 1u);
    ASSERT_EQ(boxes.boxes().size(), 1u) << "only the fall-back box";
    const MessageBoxRecorder::Box& box = boxes.boxes()[0];
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.title, "Orlim3");
    EXPECT_EQ(box.text, message(kM25));
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_FALSE(box.hasParent);
    EXPECT_GT(box.at, sent(CMD_SET_FIX_COORD_RATIO).at(0).at) << "after the touch check";
}

TEST_F(AutoCalibration, AnAcceptedTuningFitGoesOnWithTheManualStageOverTheTwentyMarks)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ctrl().StartSemiAutoCalibration();
    ASSERT_TRUE(reaches(T3MainCtrl::kManualMarks));
    EXPECT_EQ(g_val.nCalibResult, 1);
    EXPECT_EQ(OSXUtil::presentationOptions(), 0) << "the manual stage shows the Dock and menu bar";
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().getCount(), 0);
    // No pen presses here: the stage waits on its first mark, with nothing sent of the fit yet.
    ASSERT_EQ(sent(CMD_MC_START).size(), 1u);
    const std::vector<ReceivedCommand> asked = sent(CMD_MC_PATTERN_START);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(readI32(asked[0].payload.data()), 0);
    EXPECT_TRUE(sent(CMD_SET_CALIB_PARAMETER).empty());
    EXPECT_TRUE(sent(CMD_SEND_COORD).empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(AutoCalibration, EscapeEndsTheRunAtEveryStep)
{
    const int steps[] = {
        T3MainCtrl::kBlackExposure,  T3MainCtrl::kBlackCapture,    T3MainCtrl::kWhiteExposure,
        T3MainCtrl::kWhiteCapture,   T3MainCtrl::kPatternExposure, T3MainCtrl::kPatternCapture,
        T3MainCtrl::kParametersSent, T3MainCtrl::kTouchCheck,
    };
    ASSERT_NO_FATAL_FAILURE(connect());
    // Paced reports: each capture is still coming in when Escape is pressed in its step.
    module->setReportPace(std::chrono::microseconds(50));
    for (int step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        module->clearReceivedCommands();
        // Without the module's answer to the calibration the run stays in step 15.
        backend->loseAnswers(step == T3MainCtrl::kParametersSent ? std::uint32_t{RES_AC_READY_END} : 0u);
        // Without the test touches the run stays in step 16 until the time-out.
        touches->setScale(step == T3MainCtrl::kTouchCheck ? std::nullopt : std::optional(cv::Point2d(1.0, 1.0)));
        ctrl().StartAutoCalibration();
        ASSERT_TRUE(reaches(step));
        QTest::keyClick(&window(), Qt::Key_Escape);
        EXPECT_EQ(ctrl().calibrationStep(), T3MainCtrl::kIdle);
        EXPECT_FALSE(window().isVisible());
        EXPECT_EQ(OSXUtil::presentationOptions(), 0);
        ASSERT_TRUE(module->waitForCommands(CMD_STOP_TRACKING, 1, std::chrono::milliseconds(linktest::kPatienceMs)));
        // Past the exposure or capture, or the touch time-out, that was under way: neither the
        // run nor its capture sends anything more, and the time-out sends no ratio.
        spinUntil([] { return false; }, step == T3MainCtrl::kTouchCheck ? touch_check::kTimeoutMs + 200 : 300);
        const std::vector<ReceivedCommand> log = module->receivedCommands();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().code, CMD_STOP_TRACKING) << "the run went on";
        EXPECT_EQ(sent(CMD_STOP_TRACKING).size(), 1u);
        EXPECT_FALSE(window().isVisible());
        EXPECT_TRUE(sent(CMD_MC_CANCEL).empty());
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

TEST_F(AutoCalibration, AModuleThatAnswersTwiceEndsWithTheSameCalibrationModeAndRatio)
{
    const struct {
        const char* name;
        AnswerFaults answers;
        ReportFaults capture;
    } cases[] = {
        {"every answer once", AnswerFaults(), ReportFaults()},
        {"every answer twice", AnswerFaults().answerTwice(), ReportFaults()},
        {"every capture's closing end twice", AnswerFaults(), ReportFaults().duplicateClosingEnd()},
        {"both twice", AnswerFaults().answerTwice(), ReportFaults().duplicateClosingEnd()},
    };
    // Touches 1 % long in x: the check sends an x correction with its ratio.
    touches->setScale(cv::Point2d(1.01, 1.0));
    std::vector<unsigned char> calibration;
    FixCoordRatio ratio;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh module each time: its camera takes the same captures.
        rig.reset();
        ASSERT_NO_FATAL_FAILURE(connect());
        module->setAnswerFaults(c.answers);
        module->setCaptureFaults(c.capture);
        ctrl().StartAutoCalibration();
        ASSERT_TRUE(runEnds());
        // The repeats of the last answers come in and are ignored.
        ASSERT_TRUE(module->waitUntilHandled(std::chrono::milliseconds(linktest::kPatienceMs)));
        spinUntil([] { return false; }, 300);
        EXPECT_TRUE(boxes.boxes().empty());
        ASSERT_EQ(sent(CMD_SET_CALIB_PARAMETER).size(), 1u);
        EXPECT_EQ(sent(CMD_SEND_COORD).size(), 2u);
        ASSERT_EQ(sent(CMD_SET_FIX_COORD_RATIO).size(), 1u);
        const ModuleState state = module->state();
        ASSERT_TRUE(state.calibration.has_value());
        if (calibration.empty()) {
            calibration = sent(CMD_SET_CALIB_PARAMETER)[0].payload;
            ratio = state.fixCoord;
            EXPECT_EQ(ratio.mode, touch_check::kCorrectX);
            continue;
        }
        EXPECT_EQ(sent(CMD_SET_CALIB_PARAMETER)[0].payload, calibration);
        EXPECT_EQ(state.fixCoord.mode, ratio.mode);
        EXPECT_EQ(state.fixCoord.ratio, ratio.ratio);
    }
}

// Delivers one touch, pressed and released, at a global screen point, as the platform does.
void touchAt(QWidget& window, QPoint global)
{
    static QPointingDevice* const screen = QTest::createTouchDevice();
    for (QEventPoint::State state : {QEventPoint::Pressed, QEventPoint::Released}) {
        qt_handleTouchEvent(window.windowHandle(), screen, {QEventPoint(1, state, QPointF(global), QPointF(global))});
        QCoreApplication::processEvents();
    }
}

TEST_F(AutoCalibration, TheTouchCheckCorrectsTheAxisOnWhichTheTestTouchesLandStretched)
{
    // The module's touches stretched by a scale; or none from the module, and the test's own
    // landings on the 1280 x 800 screen, where (1000, 1000) and (3800, 2000) of the touch space
    // are (266.7, 266.7) and (1013.3, 533.3). Landings in multiples of 5 (x) and 25 (y) scale
    // into the touch space without rounding, so that the tie is exact.
    struct Case {
        const char* name;
        std::optional<cv::Point2d> scale;
        std::vector<QPoint> landings;  // without a scale; fewer than two: the rest never comes
        int mode;
    };
    const Case cases[] = {
        {"scale 1, 1", cv::Point2d(1.0, 1.0), {}, touch_check::kNoCorrection},
        {"x 1 % long", cv::Point2d(1.01, 1.0), {}, touch_check::kCorrectX},
        {"x 1 % short", cv::Point2d(0.99, 1.0), {}, touch_check::kCorrectX},
        {"x 0.3 % long", cv::Point2d(1.003, 1.0), {}, touch_check::kNoCorrection},
        {"y 1 % long", cv::Point2d(1.0, 1.01), {}, touch_check::kCorrectY},
        {"both, x further", cv::Point2d(1.03, 1.01), {}, touch_check::kCorrectX},
        {"both, y further", cv::Point2d(1.01, 1.03), {}, touch_check::kCorrectY},
        {"both, a tie", std::nullopt, {{265, 275}, {1105, 575}}, touch_check::kCorrectY},
        {"equal heights", std::nullopt, {{267, 400}, {1013, 400}}, touch_check::kNoCorrection},
        {"second touch missing", std::nullopt, {{267, 267}}, touch_check::kNoCorrection},
    };
    ASSERT_NO_FATAL_FAILURE(connect());
    const QRect screen = screenRect();
    const double aspect = static_cast<double>(screen.width()) / screen.height();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        touches->setScale(c.scale);
        module->clearReceivedCommands();
        QSignalSpy measured(&window(), &CalibDlg::sigTouchEvent);
        ctrl().StartAutoCalibration();
        for (size_t i = 0; i < c.landings.size(); ++i) {
            ASSERT_TRUE(spinUntil([&] { return sent(CMD_SEND_COORD).size() == i + 1; }));
            touchAt(window(), c.landings[i]);
        }
        ASSERT_TRUE(runEnds());
        if (&c == cases)  // no time-out is left to fire after a complete check
            spinUntil([] { return false; }, touch_check::kTimeoutMs + 100);
        const std::vector<ReceivedCommand> coords = sent(CMD_SEND_COORD);
        ASSERT_EQ(coords.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(readI32(coords[i].payload.data()), 1);
            EXPECT_EQ(QPoint(readI32(coords[i].payload.data() + 4), readI32(coords[i].payload.data() + 8)),
                      touch_check::kTargets[i]);
        }
        const std::vector<ReceivedCommand> ratios = sent(CMD_SET_FIX_COORD_RATIO);
        ASSERT_EQ(ratios.size(), 1u) << "one ratio, also after a time-out";
        const int mode = readI32(ratios[0].payload.data());
        const double ratio = readF64(ratios[0].payload.data() + 4);
        EXPECT_EQ(mode, c.mode);
        if (c.mode == touch_check::kNoCorrection) {
            EXPECT_EQ(ratio, 0.0);
            continue;
        }
        // The measured distances in the touch space, and the correction they call for.
        ASSERT_EQ(measured.count(), 2);
        const QPoint p0(measured.at(0).at(0).toInt(), measured.at(0).at(1).toInt());
        const QPoint p1(measured.at(1).at(0).toInt(), measured.at(1).at(1).toInt());
        const double w = screen.width(), h = screen.height();
        const double dxm = p1.x() / w * 4800 - p0.x() / w * 4800;
        const double dym = p1.y() / h * 3000 - p0.y() / h * 3000;
        const double expected = c.mode == touch_check::kCorrectX ? dxm * (aspect / 2800) : 1000 * aspect / dym;
        EXPECT_EQ(ratio, expected);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
