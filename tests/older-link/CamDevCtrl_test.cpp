// Orlim3Setup's module link over a scripted module: where its dispatch, payloads, image layout
// and re-requests differ from the newer link, and bad input.
#include "T3SetupCtrl/link/OlderProtocol.h"
#include "setup-older/link/CamDevCtrl.h"
#include "tests/link/BadImageReports.h"
#include "tests/link/ScriptedBackend.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

using namespace ModuleProtocol;
using linktest::hexText;
using linktest::makeReport;
using linktest::Report;
using linktest::writtenCode;
using linktest::writtenLength;
using linktest::writtenPayload;

namespace {

// A capture report of the older layout whose data bytes are imageByte of their place.
Report linearImageReport(std::uint32_t code, std::int32_t sequence, int dataBytes = -1)
{
    // A negative dataBytes means the amount that this sequence number carries in a whole capture;
    // a test of bad input passes its own amount instead.
    if (dataBytes < 0)
        dataBytes = static_cast<int>(imageReportDataBytes(sequence, kCaptureBytes, ImageLayout::Linear));
    Report report(kReportSize, 0);
    writeU32(report.data(), code);
    // The length field counts the fixed part ahead of the data as well as the data itself.
    writeI32(report.data() + kLengthOffset, kImageMinLength + dataBytes);
    writeI32(report.data() + kImageSequenceOffset, sequence);
    writeU32(report.data() + kImageTotalSizeOffset, kCaptureBytes);
    // A negative sequence has no place in the image, so the offset is not asked for and the bytes
    // count from 0.
    const long base = sequence >= 0 ? imagePlacementOffset(sequence, ImageLayout::Linear) : 0;
    // The fill stops at the room a report has, even when the length field claims more, so that an
    // oversized claim can be built without writing past the report.
    for (int i = 0; i < std::min(dataBytes, kImageMaxData); ++i)
        report[kImageDataOffset + i] = linktest::imageByte(base + i);
    return report;
}

// Hands one report to the dispatcher in the test's own thread. By default the whole report counts
// as read; a readLength of 0 or more plays a read of that length.
void dispatch(CamDevCtrl& link, const Report& report, int readLength = -1)
{
    link.dispatchReport(report.data(), readLength < 0 ? static_cast<int>(report.size()) : readLength);
}

// The older link opened on a scripted older module, its receive task stopped again, so that the
// test hands reports to the dispatcher itself and sees every command written.
class OlderLink : public ::testing::Test {
protected:
    // The order matters: the backend and both interfaces must be in place before readDevHandle
    // looks for the device. Stopping the receive task leaves the test as the one source of
    // reports, and the final clear drops what opening the link wrote.
    void SetUp() override
    {
        backend = std::make_shared<linktest::ScriptedBackend>();
        t3hid::setBackend(backend);
        command = backend->addInterface(kUsagePageCommand, kVendorId, kOlderProductId);
        backend->addInterface(kUsagePageLive, kVendorId, kOlderProductId);
        link = std::make_unique<CamDevCtrl>();
        ASSERT_TRUE(link->readDevHandle());
        link->DeleteThread();
        ASSERT_FALSE(link->isReceiveTaskRunning());
        command->clearWritten();
    }
    void TearDown() override
    {
        // The link goes first, while the backend it was opened on is still installed.
        link.reset();
        t3hid::setBackend(nullptr);
    }
    // The commands written since the last clear, each once: every report goes out twice, and both
    // copies must be the same.
    std::vector<Report> commands()
    {
        // Takes the pairs apart by position, so an odd number of writes fails the check and its
        // last report is left out of the result.
        const std::vector<Report> written = command->written();
        EXPECT_EQ(written.size() % 2, 0u) << "every report is written twice";
        std::vector<Report> once;
        for (size_t i = 0; i + 1 < written.size(); i += 2) {
            EXPECT_EQ(written[i], written[i + 1]) << "the two copies of report " << i / 2 << " differ";
            once.push_back(written[i]);
        }
        // Each call returns what was written since the one before. Tests therefore also call this
        // just to discard commands that they don't care about.
        command->clearWritten();
        return once;
    }
    // A whole capture of kind 1 whose reports arrive except those in `lost`; ends with its end report.
    void captureWithout(const std::vector<std::pair<int, int>>& lost)
    {
        // The pairs in `lost` are inclusive at both ends. The end report makes the link collect
        // what is missing and ask for the first run, so a capture with gaps leaves two commands
        // behind: the image request and one partial request.
        link->send_ac_sendimg(OlderProtocol::kImageKindPattern);
        for (int s = 0; s < OlderProtocol::kCaptureReports; ++s) {
            bool isLost = false;
            for (const auto& [first, last] : lost)
                isLost = isLost || (s >= first && s <= last);
            if (!isLost)
                dispatch(*link, linearImageReport(DAT_AC_IMAGE, s));
        }
        dispatch(*link, makeReport(DAT_AC_IMGEND));
    }

    std::shared_ptr<linktest::ScriptedBackend> backend;
    // The command interface's port, kept to read back what the link writes; nothing is read back
    // from the live interface.
    std::shared_ptr<linktest::ScriptedPort> command;
    std::unique_ptr<CamDevCtrl> link;
};

// Turns the link's runs into pairs, which the tests can compare with == and print on failure.
std::vector<std::pair<int, int>> runsOf(const QVector<CamDevCtrl::tRun>& runs)
{
    std::vector<std::pair<int, int>> pairs;
    for (const CamDevCtrl::tRun& run : runs)
        pairs.emplace_back(run.first, run.last);
    return pairs;
}

// The (first, last) of a written CMD_AC_SENDIMG_PART.
std::pair<int, int> requestedRun(const Report& written)
{
    // The payload holds three 32-bit numbers: the image kind at 0, the first sequence at 4 and the
    // last at 8.
    const std::vector<unsigned char> payload = writtenPayload(written);
    return {readI32(payload.data() + 4), readI32(payload.data() + 8)};
}

} // namespace

TEST_F(OlderLink, LongMissingStretchIsAskedForInRunsOf233)
{
    // 500 reports are missing, 100 to 599 inclusive: two full runs of 233 and a rest of 34.
    captureWithout({{100, 599}});
    EXPECT_EQ(runsOf(link->missedRuns()), (std::vector<std::pair<int, int>>{{100, 332}, {333, 565}, {566, 599}}));
    std::vector<Report> written = commands();
    ASSERT_EQ(written.size(), 2u);  // the image request, then the first run
    EXPECT_EQ(writtenCode(written[0]), CMD_AC_SENDIMG);
    EXPECT_EQ(hexText(writtenPayload(written[0])), "01");
    EXPECT_EQ(writtenCode(written[1]), CMD_AC_SENDIMG_PART);
    EXPECT_EQ(readI32(writtenPayload(written[1]).data()), OlderProtocol::kImageKindPattern);
    EXPECT_EQ(requestedRun(written[1]), std::make_pair(100, 332));

    // Each run's last report asks for the next run; the last one completes the image.
    QSignalSpy images(link.get(), &CamDevCtrl::sigACNewFrame);
    // runsOf gives a copy that lives as long as the loop, so the walk isn't disturbed if the
    // dispatched reports change the link's own list.
    for (const auto& [first, last] : runsOf(link->missedRuns())) {
        for (int s = first; s <= last; ++s)
            dispatch(*link, linearImageReport(DAT_AC_IMAGE_PART, s));
        // The run's last report has already moved the link on to the next run. If this end report
        // closed that one too, its reports would then fall outside the pending run and be dropped.
        dispatch(*link, makeReport(DAT_AC_IMAGE_PART_END));  // answers a run already closed
    }
    written = commands();
    // Two requests, not three: the one for (100, 332) was taken by the earlier commands() call.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(requestedRun(written[0]), std::make_pair(333, 565));
    EXPECT_EQ(requestedRun(written[1]), std::make_pair(566, 599));
    ASSERT_EQ(images.count(), 1);
    EXPECT_EQ(images.at(0).at(1).toInt(), kCaptureBytes);
    // Samples the image in steps instead of checking each byte; the last byte is checked apart
    // because the steps need not land on it.
    for (long offset = 0; offset < kCaptureBytes; offset += 4099)
        ASSERT_EQ(link->frameBuffer()[offset], linktest::imageByte(offset)) << offset;
    EXPECT_EQ(link->frameBuffer()[kCaptureBytes - 1], linktest::imageByte(kCaptureBytes - 1));
}

TEST_F(OlderLink, RunWhoseLastReportIsLostEndsWithItsEndReport)
{
    captureWithout({{10, 12}, {700, 700}});
    // Drops the image request and the request for run (10, 12), so that the next check sees just
    // what the partial reports cause.
    commands();
    QSignalSpy images(link.get(), &CamDevCtrl::sigACNewFrame);
    // Run (10, 12) loses report 12: its end report closes it and the next run is asked for.
    dispatch(*link, linearImageReport(DAT_AC_IMAGE_PART, 10));
    dispatch(*link, linearImageReport(DAT_AC_IMAGE_PART, 11));
    dispatch(*link, makeReport(DAT_AC_IMAGE_PART_END));
    // A report outside the pending run (700, 700) is neither placed nor counted.
    dispatch(*link, linearImageReport(DAT_AC_IMAGE_PART, 12));
    // As both first and last of its run, this report closes it. No run is left in the list, so the
    // link collects again and finds 12 still missing, since the copy sent outside its run was not
    // counted.
    dispatch(*link, linearImageReport(DAT_AC_IMAGE_PART, 700));
    std::vector<Report> written = commands();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(requestedRun(written[0]), std::make_pair(700, 700));
    EXPECT_EQ(requestedRun(written[1]), std::make_pair(12, 12)) << "the round ends and asks again for what is missing";
    EXPECT_EQ(images.count(), 0);
    // This comes when (12, 12) is already pending and must not close it, or 12 would be asked for
    // once more.
    dispatch(*link, makeReport(DAT_AC_IMAGE_PART_END));  // of run (700, 700), closed by its report
    EXPECT_TRUE(commands().empty());
    dispatch(*link, linearImageReport(DAT_AC_IMAGE_PART, 12));
    // With report 12 in its place nothing is missing, and the image is announced once.
    EXPECT_EQ(images.count(), 1);
}

TEST_F(OlderLink, AnEndReportClosesTheRunWhoseReportsCameBeforeIt)
{
    // What came before an end report while run (10, 12) is asked for: its own reports, or strays
    // outside it (report 5: a late copy, or a second answer to an earlier request).
    const struct {
        // `parts` are the sequences sent before the end report, in that order; `closesTheRun`
        // tells whether the link must then go on to (700, 700).
        const char* name;
        std::vector<int> parts;
        bool closesTheRun;
    } cases[] = {
        {"its reports but the last", {10, 11}, true},
        {"its reports but the last, then a stray", {10, 11, 5}, true},
        {"a stray, then its reports but the last", {5, 10, 11}, true},
        {"nothing: its whole answer was lost", {}, true},
        {"only a stray: the end of another answer", {5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts a new capture on the same link, so the run that the case before left
        // pending plays no part.
        captureWithout({{10, 12}, {700, 700}});
        commands();
        for (int sequence : c.parts)
            dispatch(*link, linearImageReport(DAT_AC_IMAGE_PART, sequence));
        dispatch(*link, makeReport(DAT_AC_IMAGE_PART_END));
        const std::vector<Report> written = commands();
        if (!c.closesTheRun) {
            // Silence means that (10, 12) stays pending: its real answer may still come, and going
            // on now would make its reports strays.
            EXPECT_TRUE(written.empty());
            continue;
        }
        // Just one request follows. Whatever (10, 12) still lacks isn't asked for again at once;
        // first the remaining run gets its turn.
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(requestedRun(written[0]), std::make_pair(700, 700)) << "the next run is asked for";
    }
}

TEST_F(OlderLink, BlackStartCarriesTheResolutionWhenItHasOne)
{
    // The resolution travels as a 32-bit number, low byte first. RESOLUTION_NONE and the value 4,
    // which is beyond the known resolutions, send the command with an empty payload instead of an
    // unusable number.
    const struct {
        eResolution resolution;
        const char* payload;
    } cases[] = {
        {RESOLUTION_NONE, ""},
        {RESOLUTION_XGA, "01 00 00 00"},
        {RESOLUTION_WXGA, "02 00 00 00"},
        {RESOLUTION_FHD, "03 00 00 00"},
        {static_cast<eResolution>(4), ""},
    };
    for (const auto& c : cases) {
        link->send_ac_black_start(c.resolution);
        const std::vector<Report> written = commands();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(writtenCode(written[0]), CMD_AC_BLACK_START);
        EXPECT_EQ(hexText(writtenPayload(written[0])), c.payload) << c.resolution;
    }
}

TEST_F(OlderLink, PatternCentresCarryTheMarksInTheModulesOrder)
{
    Point2D32f marks[kMaxMarks];
    // Each mark gets coordinates of its own, so a position in the payload shows which mark was put
    // there: mark 5 is (105, 210).
    for (int i = 0; i < kMaxMarks; ++i)
        marks[i] = Point2D32f(100.0f + i, 200.0f + 2 * i);
    const struct {
        eDeviceType type;
        std::uint32_t code;
        // Eight bytes for each mark and six for the tail: 25 marks give 206, 20 give 166 and 16
        // give 134. The manual command steps through the marks by the grid's side, 5 or 4, while
        // the auto command sends them in index order.
        size_t length;  // 0: nothing is sent
        std::vector<int> firstMarks;
    } cases[] = {
        {DEVICE_TYPE_1, CMD_MC_PATTERN_CENTER, 206, {0, 5, 10}},
        {DEVICE_TYPE_2, CMD_MC_PATTERN_CENTER, 134, {0, 4, 8}},
        {DEVICE_NONE, CMD_MC_PATTERN_CENTER, 0, {}},
        {DEVICE_TYPE_1, CMD_AC_PATTERN_CENTER, 166, {0, 1, 2}},
        {DEVICE_TYPE_2, CMD_AC_PATTERN_CENTER, 134, {0, 1, 2}},
        {DEVICE_NONE, CMD_AC_PATTERN_CENTER, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " code " << std::hex << c.code);
        // The type must be set before sending, as it decides the number and order of the marks.
        // Without a type nothing may go out at all.
        link->SetDeviceType(c.type);
        if (c.code == CMD_MC_PATTERN_CENTER)
            link->send_mc_pattern_center(marks, 1, 0, 1280, 800);
        else
            link->send_ac_pattern_center(marks, 1, 0, 1280, 800);
        const std::vector<Report> written = commands();
        if (c.length == 0) {
            EXPECT_TRUE(written.empty());
            continue;
        }
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(writtenCode(written[0]), c.code);
        const std::vector<unsigned char> payload = writtenPayload(written[0]);
        ASSERT_EQ(payload.size(), c.length);
        // Compares the encoded bytes of the first three positions; these are enough to tell a step
        // of 1, 4 or 5 apart.
        for (size_t k = 0; k < c.firstMarks.size(); ++k) {
            unsigned char expected[8];
            writeF32(expected, marks[c.firstMarks[k]].x);
            writeF32(expected + 4, marks[c.firstMarks[k]].y);
            EXPECT_EQ(hexText(payload.data() + 8 * k, 8), hexText(expected, 8)) << "position " << k;
        }
        // The tail lies directly behind the last mark, low byte first: 1280 is 0x0500 and 800 is
        // 0x0320, then one byte for each mounting flag.
        EXPECT_EQ(hexText(payload.data() + c.length - 6, 6), "00 05 20 03 01 00");  // 1280, 800, ceiling, rear
    }
}

TEST_F(OlderLink, DispatchOfItsOwnResultsAndAnswers)
{
    QSignalSpy nextSteps(link.get(), &CamDevCtrl::sigACNextStep);
    QSignalSpy results(link.get(), &CamDevCtrl::sigSetCalibResult);
    QSignalSpy options(link.get(), &CamDevCtrl::sigSetFWOption);
    QSignalSpy marks(link.get(), &CamDevCtrl::sigMCNextStep);
    // Expected effects of one report: how often the next step is signalled, the result values
    // passed on, and the commands sent in answer. A result without its value still moves the
    // procedure on (next step for auto, CMD_MC_END for manual), but no made-up value is signalled.
    const struct {
        const char* name;
        Report report;
        int nextSteps;
        std::vector<int> results;
        std::vector<std::uint32_t> sent;
    } cases[] = {
        {"auto result 1", makeReport(RES_AC_RESULT, {1, 0, 0, 0}), 1, {1}, {}},
        {"auto result without value", makeReport(RES_AC_RESULT), 1, {}, {}},
        {"manual result 0", makeReport(RES_MC_RESULT, {0, 0, 0, 0}), 0, {0}, {CMD_MC_END}},
        {"manual result without value", makeReport(RES_MC_RESULT), 0, {}, {CMD_MC_END}},
        {"result images ready", makeReport(RES_AC_RESULT_GENERATE_END), 1, {}, {}},
        {"calibration written", makeReport(RES_AC_READY_END), 1, {}, {}},
        {"EEPROM record", makeReport(DAT_EEPROM, std::vector<unsigned char>(400, 7)), 0, {}, {}},
        {"manual points", makeReport(DAT_MC_INPUT_POINT, std::vector<unsigned char>(200, 7)), 0, {}, {}},
        {"pattern centres", makeReport(DAT_AC_PATTERN_CENTER), 0, {}, {}},
        {"calibration parameters", makeReport(DAT_AC_CALIB_PARAMETER), 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These two spies start afresh for each case. The one for sigMCNextStep is never cleared,
        // because it must stay empty over all of them.
        nextSteps.clear();
        results.clear();
        dispatch(*link, c.report);
        EXPECT_EQ(nextSteps.count(), c.nextSteps);
        std::vector<int> got;
        for (const QList<QVariant>& r : results)
            got.push_back(r.at(0).toInt());
        EXPECT_EQ(got, c.results);
        std::vector<std::uint32_t> sent;
        for (const Report& w : commands())
            sent.push_back(writtenCode(w));
        EXPECT_EQ(sent, c.sent);
    }
    EXPECT_EQ(marks.count(), 0);

    // Three option bytes, whatever the length field says.
    dispatch(*link, makeReport(DAT_OPTION, 0, {1, 0, 1, 9}));
    // In the first report the length field is 0 and a fourth byte, 9, follows; the signal still
    // carries 1, 0, 1 and no more.
    dispatch(*link, makeReport(DAT_OPTION, {0, 1, 0}));
    ASSERT_EQ(options.count(), 2);
    EXPECT_EQ(options.at(0), (QList<QVariant>{QVariant::fromValue<unsigned char>(1), QVariant::fromValue<unsigned char>(0),
                                              QVariant::fromValue<unsigned char>(1)}));
    EXPECT_EQ(options.at(1).at(1).value<unsigned char>(), 1);
}

TEST_F(OlderLink, EveryLiveFrameEndEmitsAFrameAndFlushesTheBrightness)
{
    QSignalSpy frames(link.get(), &CamDevCtrl::sigNewFrame);
    // Writes a marker straight into the link's buffer, past the const of its accessor, to show
    // that a frame request doesn't clear it.
    std::memset(const_cast<unsigned char*>(link->frameBuffer()), 0x5A, 16);
    link->request_sendframe();
    EXPECT_EQ(link->frameBuffer()[0], 0x5A) << "the buffer keeps what it held";
    commands();
    // Nothing goes out at this call; the values wait for a frame end. The bytes checked below are
    // 948 = 0x03B4, sent as 03 and B4, and 98304 = 0x018000, sent as 01, 80 and 00.
    link->CamParamSendWait(948, 98304);  // step 5
    dispatch(*link, makeReport(DAT_IMGEND));
    dispatch(*link, makeReport(DAT_IMGEND));
    // Both frame ends emit a frame, though no image data came between them. The second writes
    // nothing, because the waiting values went out at the first.
    EXPECT_EQ(frames.count(), 2);
    std::vector<std::string> writes;
    for (const Report& w : commands()) {
        EXPECT_EQ(writtenCode(w), CMD_IIC_WR);
        writes.push_back(hexText(writtenPayload(w)));
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"08 35 03", "09 35 B4", "00 35 01", "01 35 80", "02 35 00"}))
        << "five writes, once, at the first frame end";
}

TEST_F(OlderLink, SendersOfItsOwnPayloads)
{
    double params[13];
    // Distinct values show a wrong order: entry 2 is 1.0 and must lie at byte 2 * 8 = 16.
    for (int i = 0; i < 13; ++i)
        params[i] = 0.5 * i;
    link->send_ac_white_start();
    link->send_ac_pattern_start();
    link->send_set_calib_parameter(params, 1, 0, 1920, 1080);
    link->request_setup_alive();
    const std::vector<Report> written = commands();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(writtenCode(written[0]), CMD_AC_WHITE_START);
    EXPECT_EQ(writtenLength(written[0]), 0u);
    EXPECT_EQ(writtenCode(written[1]), CMD_AC_PATTERN_START);
    EXPECT_EQ(writtenLength(written[1]), 0u);
    EXPECT_EQ(writtenCode(written[2]), CMD_SET_CALIB_PARAMETER);
    const std::vector<unsigned char> calib = writtenPayload(written[2]);
    // 13 doubles take 104 bytes and the tail 6: 1920 is 0x0780 and 1080 is 0x0438, both low byte
    // first, then the two mounting flags.
    ASSERT_EQ(calib.size(), 110u);
    unsigned char third[8];
    writeF64(third, 1.0);
    EXPECT_EQ(hexText(calib.data() + 16, 8), hexText(third, 8));
    EXPECT_EQ(hexText(calib.data() + 104, 6), "80 07 38 04 01 00");
    EXPECT_EQ(writtenCode(written[3]), CMD_SETUP_ALIVE);
}

TEST_F(OlderLink, DeviceTypeSetsTheMarkCounts)
{
    // Type 2 uses 16 marks in both procedures, type 1 fewer in the auto one. No type, or a number
    // outside the known ones, must give 0, so that counts of an earlier type don't stay in force.
    const struct {
        eDeviceType type;
        int autoMarks, manualMarks;
    } cases[] = {{DEVICE_TYPE_1, 20, 25}, {DEVICE_TYPE_2, 16, 16}, {DEVICE_NONE, 0, 0}, {static_cast<eDeviceType>(3), 0, 0}};
    for (const auto& c : cases) {
        link->SetDeviceType(c.type);
        EXPECT_EQ(link->deviceType(), c.type);
        EXPECT_EQ(MAX_CORNERS_WIDE_AC, c.autoMarks) << c.type;
        EXPECT_EQ(MAX_CORNERS_WIDE_MC, c.manualMarks) << c.type;
    }
}

TEST_F(OlderLink, BadReportsAreDroppedWithoutTouchingTheImage)
{
    QSignalSpy images(link.get(), &CamDevCtrl::sigACNewFrame);
    // A capture has to be running here, so that the reports are dropped for what is wrong with
    // them and not merely because no image is expected.
    link->send_ac_sendimg(OlderProtocol::kImageKindScreen);
    commands();
    // Copies the whole frame buffer, not just the capture's part, so that a write behind the image
    // shows too.
    const std::vector<unsigned char> before(link->frameBuffer(), link->frameBuffer() + kFrameBufferBytes);
    for (const linktest::BadImageReport& c : linktest::badImageReports(ImageLayout::Linear, OlderProtocol::kCaptureReports,
                                                                       OlderProtocol::kLiveReports)) {
        // The report is built with full data, then all of it is overwritten with 0xEE and the
        // length field with the case's claim. A byte that gets through would thus stand out in the
        // buffer.
        Report report = linearImageReport(c.code, c.sequence, kImageMaxData);
        for (int i = kImageDataOffset; i < kReportSize; ++i)
            report[i] = 0xEE;
        writeI32(report.data() + kLengthOffset, c.lengthField);
        dispatch(*link, report, c.readLength);
        EXPECT_EQ(std::memcmp(link->frameBuffer(), before.data(), before.size()), 0) << c.name;
    }
    EXPECT_TRUE(commands().empty()) << "nothing asked for";
    // Collecting directly, without an end report, shows the link's count of what arrived. Seven
    // runs of 233 cover 1631 of the 1859 reports and an eighth takes the other 228.
    link->collectMissedImageSeq();
    EXPECT_EQ(runsOf(link->missedRuns()).size(), 8u) << "no report counted: 1859 missing, in runs of 233";

    // Reports of a capture that is not running are dropped too: the finished image stays.
    captureWithout({});
    ASSERT_EQ(images.count(), 1);
    const std::vector<unsigned char> finished(link->frameBuffer(), link->frameBuffer() + kCaptureBytes);
    // Well-formed in itself and with a valid sequence, this report is wrong only in its timing:
    // the capture has already ended.
    Report stray = linearImageReport(DAT_AC_IMAGE, 3);
    for (int i = kImageDataOffset; i < kReportSize; ++i)
        stray[i] = 0xEE;
    dispatch(*link, stray);
    // A second end report must not announce the finished image again.
    dispatch(*link, makeReport(DAT_AC_IMGEND));
    EXPECT_EQ(std::memcmp(link->frameBuffer(), finished.data(), finished.size()), 0);
    EXPECT_EQ(images.count(), 1);
}
