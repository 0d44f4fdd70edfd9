// The simulated module through the HID seam, as a host sees it: enumeration, opening, the
// answers of each exchange, the model's state, and unplugging.
#include "simulator/SimulatedBackend.h"

#include "simulator/FaultSettings.h"

#include "T3SetupCtrl/link/HidApi.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

using namespace simulator;
using namespace ModuleProtocol;

namespace {

// Long enough for any answer of the module on a loaded machine, in ms.
constexpr int kAnswerTimeoutMs = 2000;
// Short wait that proves the absence of a report, in ms.
constexpr int kSilenceMs = 150;

// One read with its decoding. The report starts zeroed, so after a time-out code() gives 0 instead
// of leftovers from an earlier read.
struct Answer {
    int result = 0;  // bytes read, 0 on time-out, -1 on error
    Report report{};
    std::uint32_t code() const { return readU32(report.data()); }
    std::uint32_t length() const { return readU32(report.data() + kLengthOffset); }
    const unsigned char* payload() const { return report.data() + kPayloadOffset; }
    // Has a meaning for image reports only; in other answers these bytes belong to something else.
    std::int32_t sequence() const { return readI32(report.data() + kImageSequenceOffset); }
};

class SimulatedModuleTest : public ::testing::Test {
protected:
    // Every test starts with a newer module at default settings. Tests that need another one call
    // install() again.
    void SetUp() override { install(ModuleGeneration::Newer, ModuleSettings{}); }
    void TearDown() override
    {
        // The handles come from the installed backend, so they are closed while it is still in
        // place. Removing it afterwards keeps the next test from finding this module.
        close();
        t3hid::setBackend(nullptr);
    }

    void install(ModuleGeneration generation, const ModuleSettings& settings)
    {
        // Connections of the module being replaced must not outlive the switch. On the first call
        // both handles are still null, which close() passes on to hid_close().
        close();
        m_backend = std::make_shared<SimulatedBackend>();
        m_module = std::make_shared<SimulatedModule>(generation, "test", settings);
        m_backend->addModule(m_module);
        t3hid::setBackend(m_backend);
    }
    // The assertions leave only this helper, not the calling test, which would go on with a null
    // handle.
    void open()
    {
        const unsigned short product = m_module->productId();
        m_command = t3hid::hid_open(kVendorId, product, nullptr);
        m_live = t3hid::hid_open_with_usage_page(kVendorId, product, nullptr, kUsagePageLive);
        ASSERT_NE(m_command, nullptr);
        ASSERT_NE(m_live, nullptr);
    }
    void close()
    {
        t3hid::hid_close(m_command);
        t3hid::hid_close(m_live);
        // Resetting both handles makes a second close harmless: tests close by hand and TearDown()
        // closes again.
        m_command = m_live = nullptr;
    }
    int write(std::uint32_t code, const std::vector<unsigned char>& payload = {}, t3hid::hid_device* device = nullptr)
    {
        // The result is that of hid_write: kWriteSize when the whole report was taken, -1 once the
        // module is unplugged. A null device stands for m_command, since a default argument cannot
        // name a member.
        unsigned char buffer[kWriteSize];
        EXPECT_TRUE(buildCommandReport(code, payload.data(), static_cast<long>(payload.size()), buffer));
        return t3hid::hid_write(device ? device : m_command, buffer, sizeof buffer);
    }
    Answer read(t3hid::hid_device* device, int ms = kAnswerTimeoutMs)
    {
        Answer answer;
        answer.result = t3hid::hid_read_timeout(device, answer.report.data(), answer.report.size(), ms);
        return answer;
    }
    // Packs each value into four bytes, as the commands with integer arguments expect: three
    // values make a payload of 12 bytes.
    static std::vector<unsigned char> i32s(std::initializer_list<int> values)
    {
        std::vector<unsigned char> bytes(4 * values.size());
        size_t at = 0;
        for (int v : values) {
            writeI32(bytes.data() + at, v);
            at += 4;
        }
        return bytes;
    }

    // The tests drive the module directly through this second owner, for example to unplug it,
    // while the code under test reaches it only through the backend.
    std::shared_ptr<SimulatedBackend> m_backend;
    std::shared_ptr<SimulatedModule> m_module;
    t3hid::hid_device* m_command = nullptr;
    t3hid::hid_device* m_live = nullptr;
};

} // namespace

TEST_F(SimulatedModuleTest, ListsItsInterfacesByGeneration)
{
    struct Case {
        ModuleGeneration generation;
        bool liveListed;
        unsigned short product;
        std::vector<unsigned short> pages;
    };
    // The product id tells the generations apart, and the order of the pages is checked too:
    // command first, then live. The last case hides the live interface of a newer module.
    const Case cases[] = {
        {ModuleGeneration::Newer, true, kProductId, {kUsagePageCommand, kUsagePageLive}},
        {ModuleGeneration::Older, true, kOlderProductId, {kUsagePageCommand, kUsagePageLive}},
        {ModuleGeneration::Newer, false, kProductId, {kUsagePageCommand}},
    };
    for (const Case& c : cases) {
        install(c.generation, ModuleSettings{});
        m_module->setInterfaceListed(ModuleInterface::Live, c.liveListed);
        std::vector<unsigned short> pages;
        for (const t3hid::hid_device_info& info : t3hid::hid_enumerate(kVendorId, c.product)) {
            EXPECT_EQ(info.product_id, c.product);
            pages.push_back(info.usage_page);
        }
        EXPECT_EQ(pages, c.pages);
        // Asking for the id of the other generation must find nothing, so a module cannot answer
        // to both.
        const unsigned short otherProduct = c.product == kProductId ? kOlderProductId : kProductId;
        EXPECT_TRUE(t3hid::hid_enumerate(kVendorId, otherProduct).empty());
        // A hidden interface has no node to open.
        t3hid::hid_device* live = t3hid::hid_open_with_usage_page(kVendorId, c.product, nullptr, kUsagePageLive);
        EXPECT_EQ(live != nullptr, c.liveListed);
        // In the hidden case this passes null, which hid_close() takes without effect.
        t3hid::hid_close(live);
    }
}

TEST_F(SimulatedModuleTest, AnswersTheOpeningExchangeFromItsSettings)
{
    // These values differ from the defaults, so an answer that matches them must have come from
    // the settings. The record repeats only after 256 bytes, so a shifted copy would show.
    ModuleSettings settings;
    settings.firmwareMajor = 0x32;
    settings.firmwareMinor = 0x0A;
    settings.options = {1, 0, 1, 3};
    for (size_t i = 0; i < settings.eeprom.size(); ++i)
        settings.eeprom[i] = static_cast<unsigned char>(i * 7);

    struct Case {
        ModuleGeneration generation;
        std::uint32_t command;
        std::uint32_t answer;
        std::vector<unsigned char> payload;
    };
    const std::vector<unsigned char> eeprom(settings.eeprom.begin(), settings.eeprom.end());
    // An older module sends three of the four option bytes and refuses the EEPROM request. A
    // refusal carries the refused command as four bytes, lowest first: 0x1234 comes back as 34 12
    // 00 00.
    const Case cases[] = {
        {ModuleGeneration::Newer, CMD_SENDVERSION, DAT_VERSION, {0x32, 0x0A}},
        {ModuleGeneration::Newer, CMD_SEND_OPTION, DAT_OPTION, {1, 0, 1, 3}},
        {ModuleGeneration::Newer, CMD_GET_EEPROM, DAT_EEPROM, eeprom},
        {ModuleGeneration::Older, CMD_SENDVERSION, DAT_VERSION, {0x32, 0x0A}},
        {ModuleGeneration::Older, CMD_SEND_OPTION, DAT_OPTION, {1, 0, 1}},
        {ModuleGeneration::Older, CMD_GET_EEPROM, RES_NAK, {0x1C, 0x11, 0, 0}},
        {ModuleGeneration::Newer, 0x1234, RES_NAK, {0x34, 0x12, 0, 0}},
    };
    for (const Case& c : cases) {
        install(c.generation, settings);
        open();
        EXPECT_EQ(write(c.command), kWriteSize);
        const Answer answer = read(m_command);
        ASSERT_EQ(answer.result, kReportSize);
        EXPECT_EQ(answer.code(), c.answer);
        // Must hold before the comparison below, which takes its byte count from the expected
        // payload alone.
        ASSERT_EQ(answer.length(), c.payload.size());
        EXPECT_EQ(0, std::memcmp(answer.payload(), c.payload.data(), c.payload.size()));
        EXPECT_EQ(read(m_live, kSilenceMs).result, 0) << "answers go to the command interface";
    }
}

TEST_F(SimulatedModuleTest, RecordsEveryCommandWithItsTimeAndInterface)
{
    open();
    write(CMD_STOP_TRACKING);
    write(CMD_SET_MONO_BIN, i32s({2}));
    write(CMD_SENDFRAME, {}, m_live);
    // The frame request is written last, so once it is recorded the two commands before it are as
    // well, and the list can be checked whole.
    ASSERT_TRUE(m_module->waitForCommands(CMD_SENDFRAME, 1, std::chrono::milliseconds(kAnswerTimeoutMs)));
    const std::vector<ReceivedCommand> received = m_module->receivedCommands();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].code, CMD_STOP_TRACKING);
    EXPECT_TRUE(received[0].payload.empty());
    EXPECT_EQ(received[1].payload, i32s({2}));
    EXPECT_EQ(received[2].interface, ModuleInterface::Live);
    // Not strictly less: two commands may arrive within one tick of the clock.
    EXPECT_LE(received[0].at, received[1].at);
    EXPECT_LE(received[1].at, received[2].at);
    // Written to the live interface, the frame request is not acted on.
    EXPECT_EQ(read(m_live, kSilenceMs).result, 0);
}

TEST_F(SimulatedModuleTest, CommandsChangeTheModelState)
{
    open();
    // Tracking runs from power-up, so the stop command below has something to change.
    EXPECT_TRUE(m_module->state().trackingRunning);
    write(CMD_STOP_TRACKING);
    write(CMD_SET_FINGER_TOUCH_MODE, i32s({1}));
    write(CMD_SET_MONO_BIN, i32s({1}));
    write(CMD_SET_IMAGE_REVERSE, i32s({0}));
    // A gain inside a group hold takes effect at the release only.
    for (auto [reg, value] : {std::pair<int, int>{0x3008, 0x42}, {0x350A, 0x01}, {0x350B, 0x20}})
        write(CMD_IIC_WR, {static_cast<unsigned char>(reg), static_cast<unsigned char>(reg >> 8),
                           static_cast<unsigned char>(value)});
    // Register 0x350B is named with its low byte first, as 0B 35. The answer repeats the command
    // code and carries the value as its third payload byte. Waiting for it also shows that the
    // writes before it have been handled.
    write(CMD_IIC_RD, {0x0B, 0x35, 0});
    const Answer held = read(m_command);
    EXPECT_EQ(held.code(), CMD_IIC_RD);
    EXPECT_EQ(held.payload()[2], 0x00) << "still the power-up gain 0x0100";
    // Writing 0x02 to register 0x3008 releases the hold that 0x42 opened. The next read gives
    // 0x20, the low byte of the new gain 0x0120.
    write(CMD_IIC_WR, {0x08, 0x30, 0x02});
    write(CMD_IIC_RD, {0x0B, 0x35, 0});
    EXPECT_EQ(read(m_command).payload()[2], 0x20);

    // Taken after an answered read, so every command written so far has already had its effect on
    // this copy.
    const ModuleState state = m_module->state();
    EXPECT_FALSE(state.trackingRunning);
    EXPECT_EQ(state.touchMode, 1);
    EXPECT_EQ(state.settings.options[2], 1);
    EXPECT_EQ(state.camera.binning, 1);
    EXPECT_EQ(state.camera.gain, 0x0120);
    write(CMD_START_TRACKING);
    // This wait only shows that the command has arrived. The version exchange after it is what
    // makes the state ready to be checked.
    ASSERT_TRUE(m_module->waitForCommands(CMD_START_TRACKING, 1, std::chrono::milliseconds(kAnswerTimeoutMs)));
    write(CMD_SENDVERSION);  // answered after START_TRACKING was handled
    read(m_command);
    EXPECT_TRUE(m_module->state().trackingRunning);
}

TEST_F(SimulatedModuleTest, ExposesAndHandsOutCaptureBlocksAndRuns)
{
    open();
    // The end report marks a finished exposure. Reading it first ensures that the pattern image
    // exists before it is fetched and compared.
    write(CMD_AC_PATTERN_START, i32s({0}));
    EXPECT_EQ(read(m_command).code(), RES_AC_PATTERN_END);
    const cv::Mat capture = m_module->capturedImage(kImageKindPattern);
    ASSERT_EQ(capture.total(), static_cast<size_t>(kCaptureBytes));
    EXPECT_GT(cv::countNonZero(capture), 0);

    struct Case {
        std::uint32_t command;
        std::vector<unsigned char> payload;
        std::uint32_t dataCode;
        std::uint32_t endCode;
        int first;
        int last;  // first > last: no data reports
    };
    // Block n covers reports 24n to 24n + 23, so block 79 starts at 79 * 24 = 1896 and ends with
    // the last report, 1919. Block 80 is the closing request and brings an end report alone. The
    // part request names its first and last report, both included.
    const Case cases[] = {
        {CMD_AC_SENDIMG, {kImageKindPattern, 0}, DAT_AC_IMAGE, DAT_AC_IMGEND, 0, 23},
        {CMD_AC_SENDIMG, {kImageKindPattern, 79}, DAT_AC_IMAGE, DAT_AC_IMGEND, 1896, 1919},
        {CMD_AC_SENDIMG, {kImageKindPattern, 80}, DAT_AC_IMAGE, DAT_AC_IMGEND, 0, -1},
        {CMD_AC_SENDIMG_PART, i32s({kImageKindPattern, 243, 247}), DAT_AC_IMAGE_PART, DAT_AC_IMAGE_PART_END, 243, 247},
    };
    for (const Case& c : cases) {
        write(c.command, c.payload);
        for (int s = c.first; s <= c.last; ++s) {
            const Answer report = read(m_command);
            ASSERT_EQ(report.code(), c.dataCode);
            ASSERT_EQ(report.sequence(), s);
            // The last report of a block is shorter: 23 * 496 + 112 = 11520 bytes per block. The
            // length field counts eight bytes more than the image data, 504 for a full report and
            // 120 for a short one.
            const int dataBytes = s % 24 == 23 ? 112 : 496;
            EXPECT_EQ(static_cast<int>(report.length()), 8 + dataBytes);
            EXPECT_EQ(readU32(report.report.data() + kImageTotalSizeOffset), static_cast<std::uint32_t>(kCaptureBytes));
            // The sequence number alone decides where the data belongs, so each report is compared
            // with the capture at the offset computed from that number.
            EXPECT_EQ(0, std::memcmp(report.report.data() + kImageDataOffset, capture.data + imagePlacementOffset(s),
                                     static_cast<size_t>(dataBytes)));
        }
        EXPECT_EQ(read(m_command).code(), c.endCode);
    }
    // Out-of-range requests are refused, never answered with data.
    for (const auto& payload : {std::vector<unsigned char>{kImageKindPattern, 81}, std::vector<unsigned char>{100, 0},
                                i32s({kImageKindPattern, 10, 1920}), i32s({INT_MIN + 1, 0, 0})}) {
        // The size of the payload selects the command: two bytes for a block request, twelve for a
        // part request. Block 81 and report 1920 each lie just one past the last value accepted;
        // the others use a kind that does not exist.
        write(payload.size() == 2 ? CMD_AC_SENDIMG : CMD_AC_SENDIMG_PART, payload);
        EXPECT_EQ(read(m_command).code(), RES_NAK);
    }
}

TEST_F(SimulatedModuleTest, SendsALiveFrameOnTheLiveInterface)
{
    open();
    // The request goes out on the command interface and the frame comes back on the live one. The
    // end report follows the last image report there, and the command interface stays silent.
    write(CMD_SENDFRAME);
    for (int s = 0; s < kLiveReports; ++s) {
        const Answer report = read(m_live);
        ASSERT_EQ(report.code(), DAT_IMAGE);
        ASSERT_EQ(report.sequence(), s);
        EXPECT_EQ(readU32(report.report.data() + kImageTotalSizeOffset), static_cast<std::uint32_t>(kLiveFrameBytes));
    }
    EXPECT_EQ(read(m_live).code(), DAT_IMGEND);
    EXPECT_EQ(read(m_command, kSilenceMs).result, 0);
    EXPECT_EQ(m_module->lastLiveFrame().total(), static_cast<size_t>(kLiveFrameBytes));
}

TEST_F(SimulatedModuleTest, StalledCaptureStopsAnswering)
{
    // The limit falls inside block 0, so ten reports arrive, numbered 0 to 9, and then neither the
    // remaining 14 nor an end report.
    m_module->setCaptureFaults(ReportFaults().stallAfter(10));
    open();
    write(CMD_AC_SENDIMG, {kImageKindBlack, 0});
    for (int s = 0; s < 10; ++s)
        EXPECT_EQ(read(m_command).sequence(), s);
    EXPECT_EQ(read(m_command, kSilenceMs).result, 0);
    // A request for a further block gets no answer either: the stall belongs to the module and is
    // not lifted by a new command.
    write(CMD_AC_SENDIMG, {kImageKindBlack, 1});
    EXPECT_EQ(read(m_command, kSilenceMs).result, 0);
}

TEST_F(SimulatedModuleTest, UnplugFailsOpenConnectionsAndDropsPendingAnswers)
{
    // With 2 ms between reports the frame is still under way when the module is unplugged after
    // the first one. Sent without a pause, it might already be complete by then.
    m_module->setReportPace(std::chrono::microseconds(2000));
    open();
    // Tracking is switched off so that finding it running after plug() proves a return to the
    // power-up state.
    write(CMD_STOP_TRACKING);
    write(CMD_SENDFRAME);
    EXPECT_EQ(read(m_live).code(), DAT_IMAGE);
    m_module->unplug();
    EXPECT_TRUE(t3hid::hid_enumerate(kVendorId, kProductId).empty());
    // An error, not a time-out and not a report still waiting from the frame: unplugging discards
    // what was queued.
    EXPECT_EQ(read(m_live).result, -1);
    EXPECT_EQ(read(m_command).result, -1);
    EXPECT_EQ(write(CMD_SENDVERSION), -1);
    EXPECT_EQ(t3hid::hid_open(kVendorId, kProductId, nullptr), nullptr);

    // Plugging in starts a new session. The old handles keep failing, so a host has to close them
    // and open again, as done below.
    m_module->plug();
    EXPECT_EQ(read(m_live, kSilenceMs).result, -1) << "a connection of the earlier session stays dead";
    EXPECT_TRUE(m_module->state().trackingRunning) << "power-up state";
    close();
    open();
    EXPECT_EQ(read(m_live, kSilenceMs).result, 0) << "the unplugged frame is gone";
    // An answer here shows that the silence just checked was not that of a dead module.
    write(CMD_SENDVERSION);
    EXPECT_EQ(read(m_command).code(), DAT_VERSION);
}

TEST_F(SimulatedModuleTest, UnplugDuringAnExposureDropsItsAnswer)
{
    open();
    write(CMD_AC_BLACK_START, {0, 0, 0x40});
    // Handled: the worker now waits for the end of the exposure, which unplugging cancels.
    ASSERT_TRUE(m_module->waitUntilHandled(std::chrono::milliseconds(kAnswerTimeoutMs)));
    // Plugged in again at once, well within the exposure, so the old answer would have a live
    // session to appear in if it were not dropped.
    m_module->unplug();
    m_module->plug();
    close();
    open();
    // Waits longer than an exposure lasts. A shorter wait could end before a wrongly kept answer
    // was due and pass for no reason.
    EXPECT_EQ(read(m_command, SimulatedModule::kExposureDelayMs + kSilenceMs).result, 0);
    write(CMD_SENDVERSION);
    EXPECT_EQ(read(m_command).code(), DAT_VERSION) << "the module still answers";
}

TEST(SimulatedBackendSelection, BuildsTheModulesTheValueNames)
{
    struct Case {
        const char* value;
        bool valid;
        std::vector<unsigned short> products;
    };
    // The modules appear in a fixed order, newer first. "none" is a valid choice that gives a
    // backend without modules, whereas an unknown value gives no backend at all; upper and lower
    // case matter.
    const Case cases[] = {
        {"newer", true, {kProductId}},
        {"older", true, {kOlderProductId}},
        {"both", true, {kProductId, kOlderProductId}},
        {"none", true, {}},
        {"Newer", false, {}},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<SimulatedBackend> backend = backendForSelection(c.value);
        // Stops at a mismatch, so a null backend below can only be an expected one, and the case
        // ends there.
        ASSERT_EQ(backend != nullptr, c.valid) << c.value;
        if (!backend)
            continue;
        std::vector<unsigned short> products;
        for (const auto& module : backend->modules())
            products.push_back(module->productId());
        EXPECT_EQ(products, c.products) << c.value;
    }
}

TEST(SimulatedBackendSelection, ReadsSettingsFromTheEnvironment)
{
    struct Case {
        const char* firmware;
        const char* options;
        unsigned char major, minor;
        std::array<unsigned char, 4> optionBytes;
        int warnings;  // one line per value that keeps the default
    };
    // Numbers are decimal, and one bad part rejects the whole variable: "51.5x" gives 51.12, not
    // 51.5. Values above 255 do not fit a byte and are refused, as are signs. 4294967308 is 2^32 +
    // 12 and would wrap to the default minor 12, so in that case only the warning count tells a
    // refusal from a wrap.
    const Case cases[] = {
        {"50.10", "1,0,1,2", 50, 10, {1, 0, 1, 2}, 0},
        {"51.5x", "1,2,3", 51, 12, {0, 0, 0, 3}, 2},  // malformed: defaults
        {"300.1", "0,0,0,256", 51, 12, {0, 0, 0, 3}, 2},
        // Beyond 32 bits: 4294967296 must not wrap to 0, nor 4294967297 to 1.
        {"4294967296.1", "4294967297,0,0,3", 51, 12, {0, 0, 0, 3}, 2},
        {"51.4294967308", "1,1,1,18446744073709551619", 51, 12, {0, 0, 0, 3}, 2},
        {"-1.5", "+1,0,0,3", 51, 12, {0, 0, 0, 3}, 2},
    };
    for (const Case& c : cases) {
        // The last argument overwrites the value left by the case before.
        setenv(kFirmwareVariable, c.firmware, 1);
        setenv(kOptionsVariable, c.options, 1);
        testing::internal::CaptureStderr();
        const ModuleSettings settings = settingsFromEnvironment(ModuleGeneration::Newer);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(settings.firmwareMajor, c.major) << c.firmware;
        EXPECT_EQ(settings.firmwareMinor, c.minor) << c.firmware;
        EXPECT_EQ(settings.options, c.optionBytes) << c.options;
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), c.warnings) << warnings;
    }
    // Cleared before the last check, so that 40 is the default of an older module, unlike the 51
    // of a newer one, and other tests do not inherit the values.
    unsetenv(kFirmwareVariable);
    unsetenv(kOptionsVariable);
    EXPECT_EQ(settingsFromEnvironment(ModuleGeneration::Older).firmwareMajor, 40);
}

TEST(SimulatedBackendSelection, TheFaultSettingsRepeatTheAnswersOrTheClosingEndOfACapture)
{
    struct Case {
        const char* answers;
        const char* captureEnds;
        int versions;     // DAT_VERSION answers to one CMD_SENDVERSION
        int blockEnds;    // end reports of capture block 0
        int closingEnds;  // end reports of the closing request
        int warnings;     // one line per value that keeps the default
    };
    // The two settings act separately: doubled answers leave the end reports alone, and doubled
    // ends touch only the closing request, not block 0. In the last case both values are unknown,
    // so each keeps its default and warns once.
    const Case cases[] = {
        {"", "", 1, 1, 1, 0},   {"1", "0", 2, 1, 1, 0},   {"0", "1", 1, 1, 2, 0},
        {"1", "1", 2, 1, 2, 0}, {"yes", "2", 1, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "answers " << c.answers << ", capture ends " << c.captureEnds);
        setenv(kDoubleAnswersVariable, c.answers, 1);
        setenv(kDoubleCaptureEndsVariable, c.captureEnds, 1);
        testing::internal::CaptureStderr();
        // The variables are read while the backend is built, so they are set before this call and
        // the warnings are captured around it alone.
        const std::shared_ptr<SimulatedBackend> backend = backendForSelection("newer");
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), c.warnings) << warnings;
        t3hid::setBackend(backend);
        t3hid::hid_device* command = t3hid::hid_open(kVendorId, kProductId, nullptr);
        ASSERT_NE(command, nullptr);
        // The reports of each code that one command brings, until the module falls silent.
        const auto answersTo = [&](std::uint32_t code, std::vector<unsigned char> payload) {
            unsigned char buffer[kWriteSize];
            EXPECT_TRUE(buildCommandReport(code, payload.data(), static_cast<long>(payload.size()), buffer));
            t3hid::hid_write(command, buffer, sizeof buffer);
            std::map<std::uint32_t, int> counts;
            Report report{};
            // Also ends on an error, which is negative. A repeated report is counted only if it
            // follows within kSilenceMs of the one before.
            while (t3hid::hid_read_timeout(command, report.data(), report.size(), kSilenceMs) > 0)
                ++counts[readU32(report.data())];
            return counts;
        };
        // Indexing the returned map gives 0 for a code that never came, so a missing answer shows
        // up as a wrong count.
        EXPECT_EQ(answersTo(CMD_SENDVERSION, {})[DAT_VERSION], c.versions);
        const std::map<std::uint32_t, int> block = answersTo(CMD_AC_SENDIMG, {kImageKindBlack, 0});
        EXPECT_EQ(block.at(DAT_AC_IMAGE), kReportsPerBlock) << "image data is never repeated by these settings";
        EXPECT_EQ(block.at(DAT_AC_IMGEND), c.blockEnds);
        // Blocks are numbered from 0, so kCaptureBlocks is one past the last block: the closing
        // request, which brings no image data.
        EXPECT_EQ(answersTo(CMD_AC_SENDIMG, {kImageKindBlack, kCaptureBlocks})[DAT_AC_IMGEND], c.closingEnds);
        t3hid::hid_close(command);
        t3hid::setBackend(nullptr);
    }
    unsetenv(kDoubleAnswersVariable);
    unsetenv(kDoubleCaptureEndsVariable);
}

TEST(SimulatedBackendSelection, TakesTheEepromRecordOnlyFromARegularFileOf400Bytes)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/eeprom-XXXXXX";
    // mkdtemp() replaces the six X in place and creates the folder, so it needs the string's own
    // buffer, and folder holds the real name afterwards.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const auto writeFile = [&](const std::string& name, size_t size) {
        const std::string path = folder + "/" + name;
        std::vector<char> bytes(size);
        // Byte i holds the low eight bits of 3i + 1. That makes the first byte 1 and byte 399 174
        // (1198 - 4 * 256), both different from the zeros of an untouched record.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 3 + 1);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        return path;
    };
    const std::string sparse = folder + "/sparse";
    {
        // Creates the file empty. The block closes it before truncate() sets its size.
        std::ofstream create(sparse);
    }
    ASSERT_EQ(truncate(sparse.c_str(), 1L << 30), 0);  // 1 GiB that takes no disk space
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string path;
        bool taken;
    };
    // One byte less and one byte more than 400 pin the size exactly. The FIFO has no writer and
    // the device has no end, so a reader that simply opened and read them could hang the test.
    const Case cases[] = {
        {"400 bytes", writeFile("record", 400), true},
        {"399 bytes", writeFile("short", 399), false},
        {"401 bytes", writeFile("long", 401), false},
        {"folder", folder, false},
        {"FIFO", fifo, false},
        {"endless device", "/dev/zero", false},
        {"1 GiB", sparse, false},
        {"missing", folder + "/missing", false},
    };
    for (const Case& c : cases) {
        setenv(kEepromVariable, c.path.c_str(), 1);
        testing::internal::CaptureStderr();
        const ModuleSettings settings = settingsFromEnvironment(ModuleGeneration::Newer);
        const std::string warnings = testing::internal::GetCapturedStderr();
        // The first and the last byte stand for the whole record: either both come from the file,
        // or both keep the default 0 and one warning is printed.
        EXPECT_EQ(settings.eeprom[0], c.taken ? 1 : 0) << c.name;
        EXPECT_EQ(settings.eeprom[399], c.taken ? static_cast<unsigned char>(399 * 3 + 1) : 0) << c.name;
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), c.taken ? 0 : 1) << c.name << ": " << warnings;
    }
    unsetenv(kEepromVariable);
    std::filesystem::remove_all(folder);
}
