// The module link's image side against the simulated module: calibration captures through lossy
// transfers with their re-requests, live frames, the camera register queue, and captures that
// overlap or cannot complete.
#include "LinkHarness.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ImageSceneSource.h"

#include <QElapsedTimer>

#include <opencv2/core.hpp>

#include <cstring>
#include <vector>

using namespace simulator;
using namespace ModuleProtocol;
using linktest::LinkSignals;
using linktest::spinUntil;

namespace {

// Gap after each camera register write of the flush: the link waits 100 ms; the bounds leave
// room for timer slack and a loaded machine.
constexpr double kMinRegisterGapMs = 90.0;
constexpr double kMaxRegisterGapMs = 800.0;

// An inclusive range of report sequence numbers, counted through the whole capture as 24 * block +
// place in the block: report 3 of block 5 is 123. A single report has first == last.
struct SeqRun {
    int first;
    int last;
    bool operator==(const SeqRun& o) const { return first == o.first && last == o.last; }
};

// GoogleTest picks this up when a comparison fails, so a mismatch reads as (123, 124) and not as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const SeqRun& run)
{
    return out << "(" << run.first << ", " << run.last << ")";
}

// The re-requests in the order the module lists them. First and last are 32-bit integers at
// payload bytes 4 and 8, so a payload must hold at least 12 bytes.
std::vector<SeqRun> requestedRuns(const SimulatedModule& module)
{
    std::vector<SeqRun> runs;
    for (const ReceivedCommand& c : module.receivedCommands(CMD_AC_SENDIMG_PART))
        runs.push_back({readI32(c.payload.data() + 4), readI32(c.payload.data() + 8)});
    return runs;
}

// Keeps the two-byte requests whose first byte is the kind; the second byte is the block, so the
// result shows both the order and any repeated request.
std::vector<int> requestedBlocks(const SimulatedModule& module, int kind)
{
    std::vector<int> blocks;
    for (const ReceivedCommand& c : module.receivedCommands(CMD_AC_SENDIMG)) {
        if (c.payload.size() == 2 && c.payload[0] == kind)
            blocks.push_back(c.payload[1]);
    }
    return blocks;
}

// The scene the camera looks at: a seeded random picture, so that every report carries
// different bytes.
cv::Mat randomScene()
{
    cv::Mat scene(800, 1280, CV_8UC1);
    cv::RNG rng(42);
    // The upper bound is exclusive, so the pixels cover 0 to 255; the fixed seed gives the same
    // picture on every run.
    rng.fill(scene, cv::RNG::UNIFORM, 0, 256);
    return scene;
}

class LinkCapture : public linktest::LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        auto camera = std::make_shared<ModuleCamera>();
        camera->setSceneSource(std::make_shared<ImageSceneSource>(randomScene()));
        m_module->setImageSource(camera);
        ASSERT_TRUE(openLikeTheWatch());
    }

    // Exposes the capture of this kind and waits for the module's end report.
    void expose(int kind)
    {
        // Counted before the command goes out, so that the end report of an earlier exposure
        // cannot satisfy the wait.
        const int before = received(&LinkSignals::nextSteps);
        if (kind == kImageKindBlack)
            m_link->send_ac_black_start(LENS_3, 12);
        else if (kind == kImageKindWhite)
            m_link->send_ac_white_start(0);
        else
            m_link->send_ac_pattern_start(0);
        ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::nextSteps) == before + 1; }));
    }

    // The next capture signal after the request of block 0, and the image it carried.
    std::vector<unsigned char> fetch(int kind)
    {
        const int before = received(&LinkSignals::captures);
        m_link->send_ac_sendimg(kind, 0);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // time-out the caller gets whatever the capture slot already held.
        EXPECT_TRUE(spinUntil([&] { return received(&LinkSignals::captures) > before; }));
        return received(&LinkSignals::capture);
    }
    std::vector<unsigned char> truth(int kind) const
    {
        const cv::Mat image = m_module->capturedImage(kind);
        // total() counts pixels, which equals the byte count for one 8-bit channel stored without
        // gaps between rows.
        return std::vector<unsigned char>(image.data, image.data + image.total());
    }

    // Switches the receive task to the live interface, as the controller starts the live view.
    void startLiveView()
    {
        // The running task ends before the mode changes, and the new one is created last, so that
        // it starts with the live mode set and stopSendFrame already cleared.
        m_link->DeleteThread();
        m_link->SetThreadAVMode(true);
        CamDevCtrl::stopSendFrame = 0;
        m_link->CreateRecvPacketThread();
    }
    void TearDown() override
    {
        // stopSendFrame is not a member of the fixture or of its link, so the 0 set for a live
        // view would otherwise carry over into the next test.
        CamDevCtrl::stopSendFrame = 1;
        LinkFixture::TearDown();
    }
};

} // namespace

TEST_F(LinkCapture, CaptureArrivesWholeThroughLossyTransfers)
{
    constexpr int b = 5;  // the block whose listed reports are lost
    struct Case {
        const char* name;
        double lossFraction;
        std::vector<std::pair<int, int>> drops;  // sequence number, times lost
        // Random losses have no run list known beforehand; for those cases the test asks for at
        // least one re-request.
        bool checkRuns;
        std::vector<SeqRun> runs;                   // the re-requests, in order
    };
    // Block 5 starts at 120. Losing 123, 124 and 130 gives the runs (123, 124) and (130, 130), as
    // neighbours share one request; 130 is lost again when resent and is asked for a second time.
    // 143 is the block's last report, so no later report of that block reveals the gap.
    const Case cases[] = {
        {"no loss", 0.0, {}, true, {}},
        {"5 % lost", 0.05, {}, false, {}},
        {"30 % lost", 0.30, {}, false, {}},
        {"reports 3, 4 and 10 lost, then 10 again",
         0.0,
         {{24 * b + 3, 1}, {24 * b + 4, 1}, {24 * b + 10, 2}},
         true,
         {{24 * b + 3, 24 * b + 4}, {24 * b + 10, 24 * b + 10}, {24 * b + 10, 24 * b + 10}}},
        {"last report of a block lost", 0.0, {{24 * b + 23, 1}}, true, {{24 * b + 23, 24 * b + 23}}},
    };
    expose(kImageKindPattern);
    const std::vector<unsigned char> expected = truth(kImageKindPattern);
    int seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own fixed seed, so its random losses repeat from run to run.
        ReportFaults faults(static_cast<std::uint32_t>(seed++));
        faults.dropFraction(c.lossFraction);
        for (const auto& [sequence, times] : c.drops)
            faults.drop(sequence, times);
        m_module->setCaptureFaults(faults);
        m_module->clearReceivedCommands();

        const std::vector<unsigned char> image = fetch(kImageKindPattern);
        EXPECT_TRUE(image == expected) << "capture differs from the camera's image";

        std::vector<int> allBlocks;
        // The bound is inclusive: the list runs from the block 0 that fetch() asks for up to
        // kCaptureBlocks itself. Lost reports must not add to it, because they are asked for with
        // CMD_AC_SENDIMG_PART.
        for (int block = 0; block <= kCaptureBlocks; ++block)
            allBlocks.push_back(block);
        EXPECT_EQ(requestedBlocks(*m_module, kImageKindPattern), allBlocks);
        const std::vector<SeqRun> runs = requestedRuns(*m_module);
        if (c.checkRuns)
            EXPECT_EQ(runs, c.runs);
        else
            EXPECT_FALSE(runs.empty());
        // A run must stay inside one block: with 24 reports per block, (143, 144) would give 5 and
        // 6 and fail.
        for (const SeqRun& run : runs)
            EXPECT_EQ(run.first / kReportsPerBlock, run.last / kReportsPerBlock) << run;
    }
}

TEST_F(LinkCapture, LiveFrameLeavesALostReportAs0xFF)
{
    m_module->setLiveFaults(ReportFaults().drop(5, 1));
    startLiveView();
    m_link->request_sendframe();
    ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::liveFrames) == 1; }));
    const std::vector<unsigned char> frame = received(&LinkSignals::liveFrame);
    ASSERT_EQ(frame.size(), static_cast<size_t>(kLiveFrameBytes));

    const cv::Mat sent = m_module->lastLiveFrame();
    std::vector<unsigned char> expected(sent.data, sent.data + sent.total());
    // Report 5 fills bytes 2480 to 2975, as 5 * 496 = 2480. Live reports are not asked for again
    // here, so the frame is delivered with this gap filled in.
    std::fill(expected.begin() + 2480, expected.begin() + 2480 + 496, 0xFF);
    EXPECT_TRUE(frame == expected);
}

TEST_F(LinkCapture, TwoBrightnessChangesInOneFrameWriteOnlyTheSecond)
{
    startLiveView();
    m_link->CamParamSendWait(128, 0);
    m_link->CamParamSendWait(768, 0);
    EXPECT_TRUE(m_module->receivedCommands(CMD_IIC_WR).empty()) << "writes wait for the frame end";
    m_link->request_sendframe();
    // Waiting for at least four writes, then idling, lets a surplus fifth write show up in the
    // exact size check below.
    ASSERT_TRUE(spinUntil([&] { return m_module->receivedCommands(CMD_IIC_WR).size() >= 4; }));
    ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::liveFrames) == 1; }));
    spinUntil([] { return false; }, 300);  // nothing more follows

    const std::vector<ReceivedCommand> writes = m_module->receivedCommands(CMD_IIC_WR);
    // The value's high byte 0x03 and low byte 0x00 travel in the two middle writes. The earlier
    // 128 is 0x0080 and would have put 0x00 and 0x80 there.
    const std::vector<std::vector<unsigned char>> payloads = {
        {0x08, 0x30, 0x42}, {0x0A, 0x35, 0x03}, {0x0B, 0x35, 0x00}, {0x08, 0x30, 0x02}};  // 768 = 0x0300
    ASSERT_EQ(writes.size(), payloads.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].payload, payloads[i]) << "write " << i;
        if (i > 0) {
            const double gap = linktest::millisecondsBetween(writes[i - 1], writes[i]);
            EXPECT_GE(gap, kMinRegisterGapMs) << "before write " << i;
            EXPECT_LE(gap, kMaxRegisterGapMs) << "before write " << i;
        }
    }
    EXPECT_EQ(m_module->state().camera.gain, 768);
}

TEST_F(LinkCapture, CaptureStartedDuringAnotherStartsClean)
{
    // Both exposures finish first, so the overlap below concerns the transfers alone.
    expose(kImageKindBlack);
    expose(kImageKindWhite);
    // Paced reports: the black capture is still arriving when the white one starts.
    m_module->setReportPace(std::chrono::microseconds(300));
    m_link->send_ac_sendimg(kImageKindBlack, 0);
    const long before = m_module->imageReportsSent(ModuleInterface::Command);
    // Wait until more than three blocks' worth of black reports, at least 73, have gone out, so
    // the link already holds part of that image.
    ASSERT_TRUE(spinUntil([&] { return m_module->imageReportsSent(ModuleInterface::Command) > before + 3 * 24; }));
    ASSERT_EQ(received(&LinkSignals::captures), 0);

    const std::vector<unsigned char> image = fetch(kImageKindWhite);
    // One signal in total: the interrupted black capture must not be reported as complete.
    EXPECT_EQ(received(&LinkSignals::captures), 1);
    EXPECT_TRUE(image == truth(kImageKindWhite)) << "white capture mixed with black reports";
}

TEST_F(LinkCapture, CaptureThatCannotCompleteEndsWithAFailure)
{
    constexpr int lost = 24 * 5 + 7;
    struct Case {
        const char* name;
        ReportFaults faults;
        size_t runRequests;  // re-requests sent before the failure
        bool byTimeOut;      // ended by the stall time-out, not by the round bound
    };
    // Report 127 is missing from every resend, so the link uses up kCaptureRetryRounds re-requests
    // and gives up. In the silent case the reports stop in block 7 and no re-request goes out; the
    // stall time-out ends the capture.
    const Case cases[] = {
        {"report lost on every transfer", ReportFaults().drop(lost, ReportFaults::kEveryTime),
         static_cast<size_t>(CamDevCtrl::kCaptureRetryRounds), false},
        {"module falls silent in block 7", ReportFaults().stallAfter(24 * 7 + 5), 0, true},
    };
    expose(kImageKindBlack);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_module->setCaptureFaults(c.faults);
        m_module->clearReceivedCommands();
        const size_t failures = received(&LinkSignals::captureFailures).size();
        const int captures = received(&LinkSignals::captures);
        QElapsedTimer clock;
        clock.start();
        m_link->send_ac_sendimg(kImageKindBlack, 0);
        ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::captureFailures).size() > failures; }));
        const qint64 failedAfterMs = clock.elapsed();
        // The elapsed time tells the two endings apart: the round bound must act before the stall
        // time has passed, the time-out not before it.
        if (c.byTimeOut)
            EXPECT_GE(failedAfterMs, CamDevCtrl::kCaptureStallMs);
        else
            EXPECT_LT(failedAfterMs, CamDevCtrl::kCaptureStallMs);
        const size_t commands = m_module->receivedCommands().size();
        spinUntil([] { return false; }, 300);
        EXPECT_EQ(m_module->receivedCommands().size(), commands) << "requests after the failure";
        const std::vector<int> kinds = received(&LinkSignals::captureFailures);
        // The tail beyond the earlier count holds this case's failures: exactly one, naming the
        // black capture.
        EXPECT_EQ(std::vector<int>(kinds.begin() + failures, kinds.end()), std::vector<int>{kImageKindBlack});
        EXPECT_EQ(received(&LinkSignals::captures), captures);
        EXPECT_EQ(requestedRuns(*m_module).size(), c.runRequests);

        // The next capture starts afresh once the module answers again.
        m_module->setCaptureFaults(ReportFaults());
        EXPECT_TRUE(fetch(kImageKindBlack) == truth(kImageKindBlack));
        EXPECT_EQ(received(&LinkSignals::captureFailures).size(), failures + 1);
    }
    m_link.reset();  // sanitizer builds check for leaks
    EXPECT_TRUE(m_module->state().trackingRunning);
}
