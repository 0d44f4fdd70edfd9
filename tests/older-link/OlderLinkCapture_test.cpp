// The older link's image side against the simulated older module: the module's result images
// fetched whole through lossy, doubled and reordered transfers with their re-requests, also when
// the module answers every request twice, and the module unplugged in the middle of a capture.
#include "tests/older-link/OlderLinkHarness.h"

#include "simulator/DoubledReports.h"

#include <QElapsedTimer>

#include <opencv2/core.hpp>

#include <vector>

using namespace simulator;
using namespace ModuleProtocol;
using linktest::LinkSignals;
using linktest::spinUntil;

namespace {

// Longest stop of the receive task, in ms: 30 polls of 100 ms, and room for timer slack and a
// loaded machine.
constexpr qint64 kStopBoundMs = 3000 + 500;

class OlderLinkCapture : public linktest::OlderLinkFixture {
protected:
    void SetUp() override
    {
        OlderLinkFixture::SetUp();
        ASSERT_TRUE(openLikeTheWatch());
        // The three exposures, then the module's two result images from them.
        const auto step = [&](auto send) {
            const int before = received(&LinkSignals::nextSteps);
            send();
            ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::nextSteps) == before + 1; }));
        };
        step([&] { m_link->send_ac_black_start(RESOLUTION_WXGA); });
        step([&] { m_link->send_ac_white_start(); });
        step([&] { m_link->send_ac_pattern_start(); });
        step([&] { m_link->send_ac_result_generate(); });
        ASSERT_TRUE(m_module->state().older.resultImagesReady);
    }

    // The next capture signal after the request, and the image it carried.
    std::vector<unsigned char> fetch(int kind)
    {
        const int before = received(&LinkSignals::captures);
        m_link->send_ac_sendimg(kind);
        EXPECT_TRUE(spinUntil([&] { return received(&LinkSignals::captures) > before; }));
        return received(&LinkSignals::capture);
    }
    std::vector<unsigned char> truth(int kind) const
    {
        const cv::Mat image = m_module->capturedImage(kind);
        return std::vector<unsigned char>(image.data, image.data + image.total());
    }
};

} // namespace

TEST_F(OlderLinkCapture, ResultImagesArriveWholeThroughFaultyTransfers)
{
    struct Case {
        const char* name;
        int kind;
        ReportFaults faults;
        bool reRequests;  // whether runs must have been asked for again
    };
    const Case cases[] = {
        {"image 1, no loss", OlderProtocol::kImageKindPattern, ReportFaults(1), false},
        {"image 2, no loss", OlderProtocol::kImageKindScreen, ReportFaults(2), false},
        {"image 1, 5 % lost", OlderProtocol::kImageKindPattern, ReportFaults(3).dropFraction(0.05), true},
        {"image 2, 5 % lost", OlderProtocol::kImageKindScreen, ReportFaults(4).dropFraction(0.05), true},
        // Heavy loss takes several rounds of re-requests, each run written twice 10 ms apart:
        // one image shows it, the kind changes only the requests' payload.
        {"image 1, 30 % lost", OlderProtocol::kImageKindPattern, ReportFaults(5).dropFraction(0.30), true},
        {"image 1, duplicates", OlderProtocol::kImageKindPattern, ReportFaults(7).duplicateFraction(0.2), false},
        {"image 2, reordered, duplicates and 5 % lost", OlderProtocol::kImageKindScreen,
         ReportFaults(8).reorderWithinBlock().duplicateFraction(0.2).dropFraction(0.05), true},
        {"image 1, reordered", OlderProtocol::kImageKindPattern, ReportFaults(9).reorderWithinBlock(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> expected = truth(c.kind);
        const long lit = cv::countNonZero(m_module->capturedImage(c.kind));
        ASSERT_GT(lit, 0) << "an image with something to compare";
        ASSERT_LT(lit, kCaptureBytes);
        m_module->setCaptureFaults(c.faults);
        m_module->clearReceivedCommands();

        const std::vector<unsigned char> image = fetch(c.kind);
        EXPECT_TRUE(image == expected) << "capture differs from the module's image";
        EXPECT_TRUE(received(&LinkSignals::captureFailures).empty());

        const std::vector<ReceivedCommand> requests = linktest::actedOn(m_module->receivedCommands(CMD_AC_SENDIMG));
        ASSERT_EQ(requests.size(), 1u) << "one request of the whole image";
        EXPECT_EQ(requests[0].payload, std::vector<unsigned char>{static_cast<unsigned char>(c.kind)});
        const std::vector<ReceivedCommand> runs = linktest::actedOn(m_module->receivedCommands(CMD_AC_SENDIMG_PART));
        if (c.reRequests) {
            EXPECT_FALSE(runs.empty());
        }
        for (const ReceivedCommand& run : runs) {
            const int first = readI32(run.payload.data() + 4);
            const int last = readI32(run.payload.data() + 8);
            EXPECT_EQ(readI32(run.payload.data()), c.kind);
            EXPECT_TRUE(first >= 0 && first <= last && last < OlderProtocol::kCaptureReports) << first << ".." << last;
            EXPECT_LE(last - first + 1, OlderProtocol::kMaxRunLength);
        }
    }
}

TEST_F(OlderLinkCapture, ARequestAnsweredTwiceStillGivesTheWholeImage)
{
    // Copies that come too late for the module to pair, as on a loaded machine: it acts on both,
    // so the whole image and every re-requested run come twice, each with its end report. The
    // second answer's end must not close the run asked for after it.
    m_module->setCopyWindow(std::chrono::milliseconds(0));
    m_module->setCaptureFaults(ReportFaults(10).dropFraction(0.05));
    m_module->clearReceivedCommands();

    EXPECT_TRUE(fetch(OlderProtocol::kImageKindPattern) == truth(OlderProtocol::kImageKindPattern));
    EXPECT_TRUE(received(&LinkSignals::captureFailures).empty());
    EXPECT_EQ(linktest::actedOn(m_module->receivedCommands(CMD_AC_SENDIMG)).size(), 2u);
    EXPECT_FALSE(m_module->receivedCommands(CMD_AC_SENDIMG_PART).empty());
}

TEST_F(OlderLinkCapture, UnpluggingInTheMiddleOfACaptureNeitherHangsNorCrashes)
{
    // Paced reports: the capture is still arriving when the module goes.
    m_module->setReportPace(std::chrono::microseconds(500));
    const long before = m_module->imageReportsSent(ModuleInterface::Command);
    m_link->send_ac_sendimg(OlderProtocol::kImageKindPattern);
    ASSERT_TRUE(spinUntil([&] { return m_module->imageReportsSent(ModuleInterface::Command) > before + 200; }));
    m_module->unplug();

    m_link->request_sendversion();  // dropped by the vanished device
    EXPECT_FALSE(m_link->GetNumCamera(false));
    QElapsedTimer clock;
    clock.start();
    m_link->DeleteThread();  // as the watch does when the module is gone
    EXPECT_LT(clock.elapsed(), kStopBoundMs);
    EXPECT_FALSE(m_link->isReceiveTaskRunning());
    EXPECT_EQ(received(&LinkSignals::captures), 0);

    // Plugged in again, the link opens it and the next capture comes whole.
    m_module->setReportPace(std::chrono::microseconds(0));
    m_module->plug();
    ASSERT_TRUE(openLikeTheWatch());
    EXPECT_TRUE(fetch(OlderProtocol::kImageKindPattern) == truth(OlderProtocol::kImageKindPattern));
}
