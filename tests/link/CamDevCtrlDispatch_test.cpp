/*
 * Feeds hand-built reports into the link and checks which signals are raised, what the frame
 * buffer holds and which commands are written back. Tests without a module follow a report to its
 * signal or buffer bytes; those with one also read the scripted command port, where a capture's
 * end report leads to the next request. A capture is 80 blocks of 24 reports, and order matters:
 * send_ac_sendimg clears the state, image reports fill it, an end report evaluates it. Live frames
 * run from request_sendframe to DAT_IMGEND and are handed out without re-requests.
 */
#include "tests/link/ScriptedLinkFixture.h"

#include "T3SetupCtrl/link/T2Utils.h"
#include "tests/link/BadImageReports.h"
#include "tests/link/SpinUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

using namespace ModuleProtocol;
using namespace linktest;

// ---------------------------------------------------------------------------------------------
// Dispatch

TEST_F(LinkWithoutModule, EachHandledCodeRaisesItsSignalOncePerReport)
{
    // spy is a pointer to a member of Spies, so a row can name the signal it expects before the
    // Spies object exists; the loop makes a new one for each row.
    struct Case {
        const char* name;
        Report report;
        QSignalSpy Spies::*spy;
        QVariantList args;
    };
    const auto uc = [](int v) { return QVariant::fromValue<unsigned char>(static_cast<unsigned char>(v)); };
    // The two version bytes are printed as decimal numbers, the second with two digits: 0x32, 0x0A
    // gives 50.10 and 0x33, 0x05 gives 51.05, not 51.5.
    const Case cases[] = {
        {"version 50.10", makeReport(DAT_VERSION, {0x32, 0x0A}), &Spies::version, {QStringLiteral("50.10")}},
        {"version 51.05", makeReport(DAT_VERSION, {0x33, 0x05}), &Spies::version, {QStringLiteral("51.05")}},
        {"option", makeReport(DAT_OPTION, {1, 0, 7, 3}), &Spies::option, {uc(1), uc(0), uc(7), uc(3)}},
        {"black end", makeReport(RES_AC_BLACK_END), &Spies::acNextStep, {}},
        {"white end", makeReport(RES_AC_WHITE_END), &Spies::acNextStep, {}},
        {"pattern end", makeReport(RES_AC_PATTERN_END), &Spies::acNextStep, {}},
        {"ready end", makeReport(RES_AC_READY_END), &Spies::acNextStep, {}},
        {"mc done", makeReport(RES_MC_PATTERN_DONE), &Spies::mcDone, {}},
    };
    for (const Case& c : cases) {
        Spies spies(link.get());
        dispatch(*link, c.report);
        dispatch(*link, c.report);  // nothing is de-duplicated
        const QSignalSpy& spy = spies.*(c.spy);
        ASSERT_EQ(spy.count(), 2) << c.name;
        EXPECT_EQ(spies.total(), 2) << c.name;
        EXPECT_EQ(spy.at(1), c.args) << c.name;
    }
}

// The spy records the pointer, not the bytes behind it. The checks read the data after dispatch
// has returned and before the next report goes in, so they rely on the link keeping it valid that
// long.
TEST_F(LinkWithoutModule, MarkIndexAndInputPointsArePassedByPointer)
{
    Spies spies(link.get());
    dispatch(*link, makeReport(RES_MC_PATTERN_END, {7, 0, 0, 0}));
    ASSERT_EQ(spies.mcNextStep.count(), 1);
    EXPECT_EQ(*spies.mcNextStep.at(0).at(0).value<int*>(), 7);
    EXPECT_EQ(spies.mcNextStep.at(0).at(1).toInt(), 4);

    std::vector<unsigned char> points(kInputPointLength);
    const float first[2] = {640.5f, -12.25f};
    std::memcpy(points.data(), first, sizeof first);
    points[199] = 0xAB;
    dispatch(*link, makeReport(DAT_MC_INPUT_POINT, points));
    ASSERT_EQ(spies.mcNextStep.count(), 2);
    const auto* received = reinterpret_cast<const unsigned char*>(spies.mcNextStep.at(1).at(0).value<int*>());
    EXPECT_EQ(spies.mcNextStep.at(1).at(1).toInt(), 200);
    EXPECT_EQ(std::memcmp(received, points.data(), points.size()), 0);
}

TEST_F(LinkWithoutModule, MarkEndHandsOutItsIndexWithTheIndexLength)
{
    // The pointer refers to one 4-byte index whatever the length field says: a field of 200 must
    // not pass for a point list (a reader would take 200 bytes there), nor 0xFFFFFFFF arrive as -1.
    const struct {
        const char* name;
        Report report;
    } cases[] = {
        {"length 4", makeReport(RES_MC_PATTERN_END, 4, {7, 0, 0, 0})},
        {"length 0", makeReport(RES_MC_PATTERN_END, 0, {7, 0, 0, 0})},
        {"09 11 00 00 C8 00 00 00 07 00 00 00", makeReport(RES_MC_PATTERN_END, 200, {7, 0, 0, 0})},
        {"length 0xFFFFFFFF", makeReport(RES_MC_PATTERN_END, 0xFFFFFFFF, {7, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        Spies spies(link.get());
        dispatch(*link, c.report);
        ASSERT_EQ(spies.mcNextStep.count(), 1) << c.name;
        EXPECT_EQ(*spies.mcNextStep.at(0).at(0).value<int*>(), 7) << c.name;
        EXPECT_EQ(spies.mcNextStep.at(0).at(1).toInt(), 4) << c.name;
    }
}

// Option needs exactly 4 bytes and the point list exactly 200, so a longer field is refused as
// well as a shorter one. For EEPROM the length field is no condition on a full read: even 0 or
// 0xFFFFFFFF is accepted.
TEST_F(LinkWithoutModule, LengthRulesOfOptionInputPointsAndEeprom)
{
    struct Case {
        std::uint32_t code;
        std::uint32_t lengthField;
        QSignalSpy Spies::*spy;
        bool emitted;
    } cases[] = {
        {DAT_OPTION, 4, &Spies::option, true},           {DAT_OPTION, 3, &Spies::option, false},
        {DAT_OPTION, 5, &Spies::option, false},          {DAT_OPTION, 0, &Spies::option, false},
        {DAT_MC_INPUT_POINT, 200, &Spies::mcNextStep, true}, {DAT_MC_INPUT_POINT, 199, &Spies::mcNextStep, false},
        {DAT_MC_INPUT_POINT, 400, &Spies::mcNextStep, false}, {DAT_EEPROM, 0, &Spies::prevTweak, true},
        {DAT_EEPROM, 400, &Spies::prevTweak, true},      {DAT_EEPROM, 3, &Spies::prevTweak, true},
        {DAT_EEPROM, 0xFFFFFFFF, &Spies::prevTweak, true},
    };
    std::vector<unsigned char> payload(kMaxPayload);
    // Neighbouring bytes differ by 3 and wrap at 256 (index 84 holds 253, index 85 holds 0), so
    // data passed on from a shifted position fails the comparison.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>(i * 3 + 1);
    for (const Case& c : cases) {
        Spies spies(link.get());
        dispatch(*link, makeReport(c.code, c.lengthField, payload));
        EXPECT_EQ((spies.*(c.spy)).count(), c.emitted ? 1 : 0) << std::hex << c.code << " length " << c.lengthField;
        // The whole EEPROM block is compared even for a length field of 0 or 3: bytes beyond the
        // announced length are passed on when the read contains them.
        if (c.code == DAT_EEPROM && c.emitted) {
            const unsigned char* eeprom = spies.prevTweak.at(0).at(0).value<unsigned char*>();
            EXPECT_EQ(std::memcmp(eeprom, payload.data(), kEepromSize), 0);
        }
    }
}

TEST_F(LinkWithoutModule, ShortReadsAreDroppedAndPaddedReadsSeeZeros)
{
    Spies spies(link.get());
    // Two payload bytes behind the 8-byte header make 10 the shortest complete read. Lengths 0, 1
    // and 7 do not even hold the header, and 9 lacks the last payload byte.
    const Report version = makeReport(DAT_VERSION, {0x33, 0x05});
    for (int length : {0, 1, 7, 9})  // 9 bytes: fewer than the 2 the length field announces
        dispatch(*link, version, length);
    dispatch(*link, makeReport(DAT_EEPROM, 400, std::vector<unsigned char>(400, 0x5A)), 100);
    EXPECT_EQ(spies.total(), 0);

    // A read that holds what its length field announces is complete; the rest reads as 0.
    dispatch(*link, makeReport(DAT_EEPROM, 2, std::vector<unsigned char>(400, 0x5A)), 10);
    ASSERT_EQ(spies.prevTweak.count(), 1);
    const unsigned char* eeprom = spies.prevTweak.at(0).at(0).value<unsigned char*>();
    EXPECT_EQ(eeprom[0], 0x5A);
    EXPECT_EQ(eeprom[1], 0x5A);
    EXPECT_EQ(eeprom[2], 0);
    EXPECT_EQ(eeprom[399], 0);
}

TEST_F(LinkWithoutModule, UnhandledCodesAreDropped)
{
    Spies spies(link.get());
    // The reports carry four payload bytes, so it is their code that gets them dropped, not a lack
    // of data. Having a named constant does not mean that a code is handled by dispatch.
    for (std::uint32_t code : {0x1007u, 0x1111u, unsigned(RES_ACK), unsigned(RES_NAK), unsigned(DAT_AC_PATTERN_CENTER),
                               unsigned(RES_AC_RESULT), unsigned(RES_MC_RESULT), 0u, 0xFFFFFFFFu})
        dispatch(*link, makeReport(code, {1, 2, 3, 4}));
    EXPECT_EQ(spies.total(), 0);
}

// ---------------------------------------------------------------------------------------------
// Bad image input

TEST_F(LinkWithoutModule, BadImageReportsAreDroppedWithoutTouchingTheBuffer)
{
    Spies spies(link.get());
    link->send_ac_sendimg(kImageKindBlack, 0);  // no module: only clears
    const std::vector<unsigned char> before(link->frameBuffer(), link->frameBuffer() + kFrameBufferBytes);
    for (const linktest::BadImageReport& c : linktest::badImageReports(ImageLayout::Blocked, kCaptureReports, kLiveReports)) {
        // Starts from a report with full data, then damages it. The data bytes become 0xEE, which
        // would stand out in the cleared buffer, and the length field is written last to replace
        // the one makeImageReport set.
        Report report = makeImageReport(c.code, c.sequence, kCaptureBytes, kImageMaxData);
        for (int i = kImageDataOffset; i < kReportSize; ++i)
            report[i] = 0xEE;
        writeI32(report.data() + kLengthOffset, c.lengthField);
        dispatch(*link, report, c.readLength);
        EXPECT_EQ(std::memcmp(link->frameBuffer(), before.data(), before.size()), 0) << c.name;
    }
    // These checks look at the counting rather than the bytes. With nothing received, runs split
    // at block ends give one run per block, and DAT_IMGEND stays silent as long as no live report
    // was counted.
    link->collectMissedImageSeq(0, kCaptureReports);
    EXPECT_EQ(link->missedRuns().size(), kCaptureBlocks) << "no report counted as received";
    dispatch(*link, makeReport(DAT_IMGEND));
    EXPECT_EQ(spies.newFrame.count(), 0) << "no live report was counted";
}

// ---------------------------------------------------------------------------------------------
// Live frames

TEST_F(LinkWithoutModule, LiveFrameWithLostReportKeepsFillBytes)
{
    Spies spies(link.get());
    // Bytes that no report writes are expected to read 0xFF once the frame is handed out, so a
    // lost report leaves a recognisable gap and not data of an earlier frame.
    link->request_sendframe();
    for (int s = 0; s < kLiveReports; ++s) {
        if (s != 5)
            dispatch(*link, makeImageReport(DAT_IMAGE, s, kLiveFrameBytes, linktest::dataBytesOf(s)));
    }
    dispatch(*link, makeReport(DAT_IMGEND));
    ASSERT_EQ(spies.newFrame.count(), 1);
    EXPECT_EQ(spies.newFrame.at(0).at(0).value<unsigned char*>(), link->frameBuffer());
    EXPECT_EQ(spies.newFrame.at(0).at(1).toInt(), kLiveFrameBytes);
    const unsigned char* frame = link->frameBuffer();
    for (long i = 0; i < kLiveFrameBytes; ++i) {
        // Reports carry 496 data bytes, so report 5 covers offsets 5 * 496 = 2480 to 2975.
        const bool lost = i >= 2480 && i < 2480 + 496;
        ASSERT_EQ(frame[i], lost ? 0xFF : linktest::imageByte(i)) << "offset " << i;
    }
    dispatch(*link, makeReport(DAT_IMGEND));
    EXPECT_EQ(spies.newFrame.count(), 1) << "a frame end without data emits nothing";
}

// drainReport places image data as dispatch does, but gives the outcome as a return value instead
// of raising signals, so its caller can tell when the frame has ended. A version report, which
// dispatch would announce, is dropped here.
TEST_F(LinkWithoutModule, DrainPlacesLiveDataAndEndsAtFrameEndSilently)
{
    Spies spies(link.get());
    link->request_sendframe();
    EXPECT_EQ(link->drainReport(makeImageReport(DAT_IMAGE, 0, kLiveFrameBytes, 496).data(), kReportSize),
              CamDevCtrl::DrainResult::ImagePlaced);
    EXPECT_EQ(link->frameBuffer()[10], linktest::imageByte(10));
    EXPECT_EQ(link->drainReport(makeImageReport(DAT_IMAGE, 480, kLiveFrameBytes, 496).data(), kReportSize),
              CamDevCtrl::DrainResult::Dropped);
    EXPECT_EQ(link->drainReport(makeReport(DAT_VERSION, {1, 2}).data(), kReportSize), CamDevCtrl::DrainResult::Dropped);
    EXPECT_EQ(link->drainReport(makeReport(DAT_IMGEND).data(), kReportSize), CamDevCtrl::DrainResult::FrameEnd);
    // Four bytes hold the code but not the complete 8-byte header, so even a matching DAT_IMGEND
    // does not count as the frame end.
    EXPECT_EQ(link->drainReport(makeReport(DAT_IMGEND).data(), 4), CamDevCtrl::DrainResult::Dropped);
    EXPECT_EQ(spies.total(), 0) << "the drain emits nothing";
    // The drained frame end skipped the frame-end handling, so its report still counts: the next
    // frame end emits even without new data.
    dispatch(*link, makeReport(DAT_IMGEND));
    ASSERT_EQ(spies.newFrame.count(), 1);
    EXPECT_EQ(spies.newFrame.at(0).at(1).toInt(), kLiveFrameBytes);
}

// ---------------------------------------------------------------------------------------------
// Missed runs

TEST_F(LinkWithoutModule, CollectMissedRunsSplitsAtBlockEnds)
{
    // from and to form a half-open range, to being excluded, while the expected runs name their
    // first and last report, both included. With 24 reports per block, 51 is report 3 of block 2
    // (2 * 24 + 3).
    struct Case {
        const char* name;
        std::set<int> lost;
        int from;
        int to;
        std::vector<std::pair<int, int>> runs;
    } cases[] = {
        {"reports 3, 4, 10 of block 2", {51, 52, 58}, 48, 72, {{51, 52}, {58, 58}}},
        {"last report of a block", {24 * 7 + 23}, 24 * 7, 24 * 8, {{24 * 7 + 23, 24 * 7 + 23}}},
        {"run to the end of the range", {20, 21, 22, 23}, 0, 24, {{20, 23}}},
        {"nothing lost", {}, 0, 24, {}},
        {"run across a block end", {20, 21, 22, 23, 24, 25, 26}, 0, 48, {{20, 23}, {24, 26}}},
        {"three whole blocks", {}, 0, 0, {}},
        {"from not below to", {5}, 10, 10, {}},
        {"range clamped to the capture", {1919}, 1900, 2000, {{1919, 1919}}},
        {"negative from", {0}, -5, 3, {{0, 0}}},
    };
    // Three whole blocks lost across a range of 72: one run per block.
    std::set<int> threeBlocks;
    for (int s = 0; s < 72; ++s)
        threeBlocks.insert(s);
    // Fills in row 5, left empty in the table; the index has to change if a row is added or
    // removed before it.
    cases[5].lost = threeBlocks;
    cases[5].to = 72;
    cases[5].runs = {{0, 23}, {24, 47}, {48, 71}};

    for (const Case& c : cases) {
        // The cases share one link; starting a capture again clears the reports counted for the
        // previous case.
        link->send_ac_sendimg(kImageKindPattern, 0);
        // Delivers the whole capture except the lost reports. In the clamped row 1919 alone is
        // missing, and no run may appear for 1920 to 1999, which lie beyond the capture.
        for (int s = 0; s < kCaptureReports; ++s) {
            if (c.lost.count(s) == 0)
                dispatch(*link, makeImageReport(DAT_AC_IMAGE, s, kCaptureBytes, linktest::dataBytesOf(s)));
        }
        link->collectMissedImageSeq(c.from, c.to);
        const QVector<CamDevCtrl::tRun> runs = link->missedRuns();
        ASSERT_EQ(static_cast<size_t>(runs.size()), c.runs.size()) << c.name;
        for (int i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].first, c.runs[i].first) << c.name << " run " << i;
            EXPECT_EQ(runs[i].last, c.runs[i].second) << c.name << " run " << i;
        }
        EXPECT_EQ(link->runIndex(), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// With a module: commands written

namespace {

// Answers the link's capture requests as the module does, losing chosen reports: `lostFirst`
// on a block's first transfer, `lostAgain` once on the first re-request that covers them.
struct CaptureAnswerer {
    CamDevCtrl& link;
    ScriptedPort& command;
    std::set<int> lostFirst;
    // A number is erased when its report is withheld, so the next re-request for it is answered.
    // Without this a lost report would be asked for without end.
    std::set<int> lostAgain;
    std::vector<std::string> requests;  // "block k" or "part a-b", in order

    // Answers the newest command; false when it was not a capture request.
    bool answerNewest()
    {
        // The command is read before anything is dispatched, because the end report makes the link
        // write its next request; that one is left to the following call. The end report also has
        // to come last, after the data it closes.
        const auto written = command.written();
        if (written.empty())
            return false;
        const Report& w = written.back();
        const std::vector<unsigned char> payload = linktest::writtenPayload(w);
        if (linktest::writtenCode(w) == CMD_AC_SENDIMG) {
            const int block = payload[1];
            requests.push_back("block " + std::to_string(block));
            // Block 80, one past the last, gets no image reports: its numbers would start at 24 *
            // 80 = 1920, outside the capture. The loop is skipped and just the end report is sent.
            for (int s = 24 * block; block < kCaptureBlocks && s < 24 * block + 24; ++s) {
                if (lostFirst.count(s) == 0)
                    dispatch(link, makeImageReport(DAT_AC_IMAGE, s, kCaptureBytes, linktest::dataBytesOf(s)));
            }
            dispatch(link, makeReport(DAT_AC_IMGEND));
            return true;
        }
        if (linktest::writtenCode(w) == CMD_AC_SENDIMG_PART) {
            // The part request holds three 4-byte fields: image kind at 0, first report at 4, last
            // report at 8. Both ends are included, so a run of one report has equal numbers.
            const int first = readI32(payload.data() + 4);
            const int last = readI32(payload.data() + 8);
            requests.push_back("part " + std::to_string(first) + "-" + std::to_string(last));
            for (int s = first; s <= last; ++s) {
                if (lostAgain.erase(s) == 0)
                    dispatch(link, makeImageReport(DAT_AC_IMAGE_PART, s, kCaptureBytes, linktest::dataBytesOf(s)));
            }
            dispatch(link, makeReport(DAT_AC_IMAGE_PART_END));
            return true;
        }
        return false;
    }
};

} // namespace

TEST_F(LinkWithModule, CaptureReRequestsMissingRunsUntilEveryBlockIsComplete)
{
    Spies spies(link.get());
    // Members are filled by position, so their order in the struct matters. Lost are two runs in
    // block 0, the last report of block 5 (5 * 24 + 23 = 143) and the last of the capture; report
    // 10 is withheld from its first re-request too.
    CaptureAnswerer module{*link, *command, {3, 4, 10, 5 * 24 + 23, 1919}, {10}, {}};
    link->send_ac_sendimg(kImageKindPattern, 0);
    // The limit turns an endless exchange into a failed check. A good run takes 86 answers: 81
    // block requests, 0 to 80, and five part requests, for 3-4, twice for 10, for 143 and for
    // 1919.
    for (int answers = 0; spies.acNewFrame.count() == 0 && answers < 200; ++answers)
        ASSERT_TRUE(module.answerNewest());

    ASSERT_EQ(spies.acNewFrame.count(), 1);
    EXPECT_EQ(spies.acNewFrame.at(0).at(1).toInt(), kCaptureBytes);
    const std::vector<std::string> firstRequests(module.requests.begin(), module.requests.begin() + 5);
    EXPECT_EQ(firstRequests, (std::vector<std::string>{"block 0", "part 3-4", "part 10-10", "part 10-10", "block 1"}));
    const std::vector<std::string> lastRequests(module.requests.end() - 3, module.requests.end());
    // The request for block 80 follows the completed capture, and acNewFrame is raised on the
    // answer to it, not on the last image data.
    EXPECT_EQ(lastRequests, (std::vector<std::string>{"block 79", "part 1919-1919", "block 80"}));
    EXPECT_NE(std::find(module.requests.begin(), module.requests.end(), "part 143-143"), module.requests.end());
    const unsigned char* image = link->frameBuffer();
    for (long i = 0; i < kCaptureBytes; ++i)
        ASSERT_EQ(image[i], linktest::imageByte(i)) << "offset " << i;
    for (const Report& w : command->written())
        EXPECT_EQ(linktest::writtenPayload(w).at(0), kImageKindPattern);  // first byte of both requests
}

TEST_F(LinkWithModule, PartReportOutsideThePendingRunIsAskedForAgain)
{
    link->send_ac_sendimg(kImageKindWhite, 0);
    for (int s = 0; s < 24; ++s) {
        if (s != 3)
            dispatch(*link, makeImageReport(DAT_AC_IMAGE, s, kCaptureBytes, 496));
    }
    dispatch(*link, makeReport(DAT_AC_IMGEND));  // requests run 3-3
    // A stray re-sent report of block 1 while run 3-3 is pending: neither placed nor counted.
    Report stray = makeImageReport(DAT_AC_IMAGE_PART, 30, kCaptureBytes, 496);
    std::memset(stray.data() + kImageDataOffset, 0xEE, kImageMaxData);
    dispatch(*link, stray);
    dispatch(*link, makeImageReport(DAT_AC_IMAGE_PART, 3, kCaptureBytes, 496));
    dispatch(*link, makeReport(DAT_AC_IMAGE_PART_END));  // block 0 complete: requests block 1
    EXPECT_EQ(link->blockIndex(), 1);
    EXPECT_NE(link->frameBuffer()[imagePlacementOffset(30)], 0xEE);
    // Leaves out report 30 again. Had the stray been counted earlier, block 1 would seem complete
    // here and no re-request for 30 would follow.
    for (int s = 24; s < 48; ++s) {
        if (s != 30)
            dispatch(*link, makeImageReport(DAT_AC_IMAGE, s, kCaptureBytes, 496));
    }
    dispatch(*link, makeReport(DAT_AC_IMGEND));
    const std::vector<unsigned char> last = linktest::writtenPayload(command->written().back());
    EXPECT_EQ(linktest::writtenCode(command->written().back()), static_cast<std::uint32_t>(CMD_AC_SENDIMG_PART));
    // Low byte first: kind 0x66 (102), then first and last report, both 0x1E, which is 30.
    EXPECT_EQ(hexText(last), "66 00 00 00 1E 00 00 00 1E 00 00 00");
}

TEST_F(LinkWithModule, NewCaptureStartsCleanWhileOldReportsArrive)
{
    link->send_ac_sendimg(kImageKindBlack, 0);
    for (int s = 0; s < 30; ++s)
        dispatch(*link, makeImageReport(DAT_AC_IMAGE, s, kCaptureBytes, 496));
    link->send_ac_sendimg(kImageKindWhite, 0);
    EXPECT_EQ(link->blockIndex(), 0);
    for (long i = 0; i < kFrameBufferBytes; i += 997)
        ASSERT_EQ(link->frameBuffer()[i], 0) << i;
    link->collectMissedImageSeq(0, 48);
    // With no report counted, the range 0 to 47 gives the runs 0-23 and 24-47. A mark left from
    // the first capture, say for report 0, would move the start of the first run.
    ASSERT_EQ(link->missedRuns().size(), 2);
    EXPECT_EQ(link->missedRuns()[0].first, 0);
    EXPECT_EQ(link->missedRuns()[1].last, 47);
    EXPECT_EQ(hexText(linktest::writtenPayload(command->written().back())), "66 00");
}

TEST_F(LinkWithModule, LastBrightnessBeforeFrameEndIsWrittenOnce)
{
    Spies spies(link.get());
    // Both values are queued before a frame ends, and the second replaces the first: 0x0100 never
    // reaches the port.
    link->CamParamSendWait(0x0100, 0);
    link->CamParamSendWait(0x01F3, 0);
    dispatch(*link, makeImageReport(DAT_IMAGE, 0, kLiveFrameBytes, 496));
    dispatch(*link, makeReport(DAT_IMGEND));
    dispatch(*link, makeImageReport(DAT_IMAGE, 0, kLiveFrameBytes, 496));
    dispatch(*link, makeReport(DAT_IMGEND));  // the batch is not sent again
    link->CamParamSendWait_Addr(0x1234, 0x56);
    dispatch(*link, makeImageReport(DAT_IMAGE, 1, kLiveFrameBytes, 496));
    dispatch(*link, makeReport(DAT_IMGEND));

    std::vector<std::string> writes;
    for (const Report& w : command->written()) {
        EXPECT_EQ(linktest::writtenCode(w), static_cast<std::uint32_t>(CMD_IIC_WR));
        writes.push_back(hexText(linktest::writtenPayload(w)));
    }
    // Payloads hold the register, low byte first, then the value. 0x01F3 is split into 01 for
    // register 0x350A and F3 for 0x350B, between writes of 0x42 and 0x02 to 0x3008. The addressed
    // write of 0x56 to 0x1234 goes out alone, without that pair.
    EXPECT_EQ(writes, (std::vector<std::string>{"08 30 42", "0A 35 01", "0B 35 F3", "08 30 02", "34 12 56"}));
    EXPECT_EQ(spies.newFrame.count(), 3);
}

TEST_F(LinkWithModule, EverySenderWritesItsCodeAndPayload)
{
    double params[13];
    for (int i = 0; i < 13; ++i)
        params[i] = i;
    // payload is the expected text in hex, low byte first: 1234 is 0x04D2 and gives D2 04 00 00,
    // -1 gives four FF, and the double 1.5 ends in F8 3F. An empty text means that the command is
    // sent with no payload.
    struct Case {
        const char* name;
        std::function<void(CamDevCtrl&)> send;
        std::uint32_t code;
        const char* payload;
    } cases[] = {
        {"start tracking", [](CamDevCtrl& l) { l.request_tracking(true); }, CMD_START_TRACKING, ""},
        {"stop tracking", [](CamDevCtrl& l) { l.request_tracking(false); }, CMD_STOP_TRACKING, ""},
        {"version", [](CamDevCtrl& l) { l.request_sendversion(); }, CMD_SENDVERSION, ""},
        {"option", [](CamDevCtrl& l) { l.request_sendoption(); }, CMD_SEND_OPTION, ""},
        {"eeprom", [](CamDevCtrl& l) { l.request_get_eeprom(); }, CMD_GET_EEPROM, ""},
        {"black lens 3 fw 9", [](CamDevCtrl& l) { l.send_ac_black_start(LENS_3, 9); }, CMD_AC_BLACK_START, "00 00 60"},
        {"black lens 1", [](CamDevCtrl& l) { l.send_ac_black_start(LENS_1, 11); }, CMD_AC_BLACK_START, "00 00 70"},
        {"white", [](CamDevCtrl& l) { l.send_ac_white_start(1234); }, CMD_AC_WHITE_START, "D2 04 00 00"},
        {"pattern", [](CamDevCtrl& l) { l.send_ac_pattern_start(-1); }, CMD_AC_PATTERN_START, "FF FF FF FF"},
        {"result generate", [](CamDevCtrl& l) { l.send_ac_result_generate(); }, CMD_AC_RESULT_GENERATE, ""},
        {"mc start", [](CamDevCtrl& l) { l.send_mc_start(); }, CMD_MC_START, ""},
        {"mc end", [](CamDevCtrl& l) { l.send_mc_end(); }, CMD_MC_END, ""},
        {"mc cancel", [](CamDevCtrl& l) { l.send_mc_cancel(); }, CMD_MC_CANCEL, ""},
        {"mc pattern", [](CamDevCtrl& l) { l.send_mc_pattern_start(15); }, CMD_MC_PATTERN_START, "0F 00 00 00"},
        {"mc points", [](CamDevCtrl& l) { l.send_mc_get_input_point(); }, CMD_MC_GET_INPUT_POINT, ""},
        {"coord ratio", [](CamDevCtrl& l) { l.request_set_fix_coord_ratio(2, 1.5); }, CMD_SET_FIX_COORD_RATIO,
         "02 00 00 00 00 00 00 00 00 00 F8 3F"},
        {"send coord", [](CamDevCtrl& l) { l.request_send_coord(1, 2400, 1500); }, CMD_SEND_COORD,
         "01 00 00 00 60 09 00 00 DC 05 00 00"},
        {"alive", [](CamDevCtrl& l) { l.request_setup_alive(); }, CMD_SETUP_ALIVE, ""},
        {"bin", [](CamDevCtrl& l) { l.request_set_bin(2); }, CMD_SET_MONO_BIN, "02 00 00 00"},
        {"finger", [](CamDevCtrl& l) { l.request_set_finger_touch_mode(1); }, CMD_SET_FINGER_TOUCH_MODE, "01 00 00 00"},
        {"reverse", [](CamDevCtrl& l) { l.request_set_image_reverse(0); }, CMD_SET_IMAGE_REVERSE, "00 00 00 00"},
        {"frame", [](CamDevCtrl& l) { l.request_sendframe(); }, CMD_SENDFRAME, ""},
        {"sendimg", [](CamDevCtrl& l) { l.send_ac_sendimg(101, 7); }, CMD_AC_SENDIMG, "65 07"},
        {"sendimg part", [](CamDevCtrl& l) { l.send_ac_sendimg_part(102, 51, 52); }, CMD_AC_SENDIMG_PART,
         "66 00 00 00 33 00 00 00 34 00 00 00"},
        {"iic write", [](CamDevCtrl& l) { l.camera_iic_write(0x350B, 0x80); }, CMD_IIC_WR, "0B 35 80"},
        {"iic command write", [](CamDevCtrl& l) { unsigned char v = 9; l.SendIICCommand(false, 0x3008, &v); },
         CMD_IIC_WR, "08 30 09"},
        {"generic", [](CamDevCtrl& l) { unsigned char p[2] = {1, 2}; l.SendCommand(p, 0x1234, 2); }, 0x1234, "01 02"},
        {"generic no payload", [](CamDevCtrl& l) { unsigned char p[2] = {1, 2}; l.SendCommand(p, 0x1234, 0); }, 0x1234,
         ""},
    };
    for (const Case& c : cases) {
        command->clearWritten();
        c.send(*link);
        const auto written = command->written();
        ASSERT_EQ(written.size(), 1u) << c.name;
        ASSERT_EQ(written[0].size(), static_cast<size_t>(kWriteSize)) << c.name;
        EXPECT_EQ(written[0][0], 0) << c.name;
        EXPECT_EQ(linktest::writtenCode(written[0]), c.code) << c.name;
        EXPECT_EQ(hexText(linktest::writtenPayload(written[0])), c.payload) << c.name;
    }
    EXPECT_EQ(link->camera_iic_read(0x3008), 0);

    command->clearWritten();
    // Arguments go by position here and by name into args below. The zeros, false, nullptr and -1
    // values are not set there, so they have to agree with the defaults of CalibParameterArgs.
    link->send_set_calib_parameter(params, 1, 0, 1280, 800, LENS_3, 0, false, 0, nullptr, true, -1, -1, 11);
    const auto written = command->written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(linktest::writtenCode(written[0]), static_cast<std::uint32_t>(CMD_SET_CALIB_PARAMETER));
    CalibParameterArgs args;
    args.params = params;
    args.ceiling = 1;
    args.width = 1280;
    args.height = 800;
    args.lens = LENS_3;
    args.withTracking = true;
    args.firmware = 11;
    // The expected bytes come from buildCalibParameterPayload itself, so this compares how the
    // sender maps its arguments; the byte layout is not tested here.
    const auto expected = buildCalibParameterPayload(args);
    EXPECT_EQ(linktest::writtenPayload(written[0]), std::vector<unsigned char>(expected.begin(), expected.end()));
}

TEST_F(LinkWithModule, RegisterReadWaitsForTheAnswer)
{
    // The answer comes from a timer on this same thread, so it can arrive in time only if
    // SendIICCommand runs the event loop while it waits. Its payload is register 0x3008, low byte
    // first, and the value 0x42.
    QTimer::singleShot(50, [this] { dispatch(*link, makeReport(CMD_IIC_RD, {0x08, 0x30, 0x42})); });
    unsigned char value = 0;
    QElapsedTimer clock;
    clock.start();
    link->SendIICCommand(true, 0x3008, &value);
    // Returning before the limit shows that the answer ended the wait, not the timeout.
    EXPECT_LT(clock.elapsed(), CamDevCtrl::kRegisterReadLimitMs);
    EXPECT_EQ(writtenCodes(), (std::vector<std::uint32_t>{CMD_IIC_RD}));
}

TEST_F(LinkWithModule, CommandsAreDroppedWhileTheInterfaceIsClosed)
{
    link.reset();  // sends CMD_START_TRACKING and closes
    EXPECT_EQ(writtenCodes(), (std::vector<std::uint32_t>{CMD_START_TRACKING}));
    EXPECT_EQ(backend->exitCount(), 1);
    // A new backend with nothing scripted replaces the old one before closed is created, so its
    // commands find no open interface.
    t3hid::setBackend(std::make_shared<ScriptedBackend>());
    CamDevCtrl closed;
    closed.request_sendversion();
    closed.send_ac_sendimg(101, 0);
    // The old port still holds the one start-tracking command, so closed wrote nothing to it.
    EXPECT_EQ(command->written().size(), 1u);
}
