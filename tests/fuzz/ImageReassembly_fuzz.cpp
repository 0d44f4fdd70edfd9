// Feeds random streams of image reports to the link's reassembly: each step takes a few input
// bytes and makes one capture or live-frame report (codes, sequence numbers and lengths biased
// towards the valid ones), a new capture request or a new frame request. After every step the
// run list must lie within the capture, one block per run.
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ModuleProtocol;
using fuzzsupport::Input;

namespace {

const std::uint32_t kImageCodes[] = {DAT_AC_IMAGE, DAT_AC_IMAGE_PART, DAT_IMAGE};

void checkRuns(const CamDevCtrl& link)
{
    const QVector<CamDevCtrl::tRun> runs = link.missedRuns();
    for (const CamDevCtrl::tRun& run : runs) {
        if (run.first < 0 || run.last >= kCaptureReports || run.first > run.last
            || run.first / kReportsPerBlock != run.last / kReportsPerBlock)
            std::abort();
    }
    if (link.runIndex() < 0 || link.blockIndex() < 0 || link.blockIndex() > kCaptureBlocks)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CamDevCtrl& link = fuzzsupport::link();
    Input in(data, size);
    unsigned char report[kReportSize];
    for (int steps = 0; !in.empty() && steps < 4096; ++steps) {
        const std::uint8_t op = in.byte();
        std::memset(report, 0, sizeof report);
        switch (op % 16) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: {
            // An image report: mostly a valid sequence and a full or last-of-block length.
            const std::uint32_t code = kImageCodes[op % 3];
            const std::uint8_t shape = in.byte();
            std::int32_t sequence = static_cast<std::int32_t>(in.byte() | (in.byte() << 8));
            std::int32_t length = 8 + ((sequence % kReportsPerBlock == 23) ? 112 : 496);
            if (shape & 1)
                sequence = static_cast<std::int32_t>(in.word());
            if (shape & 2)
                length = static_cast<std::int32_t>(in.word());
            else if (shape & 4)
                length = 8 + in.byte() * 2;
            writeU32(report, code);
            writeI32(report + kLengthOffset, length);
            writeI32(report + kImageSequenceOffset, sequence % (shape & 8 ? 0x7FFFFFFF : 1920 + 8));
            writeU32(report + kImageTotalSizeOffset, (shape & 16) ? in.word() : kCaptureBytes);
            report[kImageDataOffset] = in.byte();
            const int readLength = (shape & 32) ? in.byte() * 2 : kReportSize;
            link.dispatchReport(report, readLength);
            break;
        }
        case 6:
        case 7:
            writeU32(report, DAT_AC_IMGEND);
            link.dispatchReport(report, kReportSize);
            break;
        case 8:
        case 9:
            writeU32(report, DAT_AC_IMAGE_PART_END);
            link.dispatchReport(report, kReportSize);
            break;
        case 10:
            writeU32(report, DAT_IMGEND);
            link.dispatchReport(report, kReportSize);
            break;
        case 11:
            link.send_ac_sendimg(kImageKindBlack + in.byte() % 3, 0);
            break;
        case 12:
            if ((in.byte() & 7) == 0)
                link.request_sendframe();  // rare: fills the whole buffer
            break;
        case 13:
            link.collectMissedImageSeq(static_cast<std::int16_t>(in.byte() | (in.byte() << 8)),
                                       static_cast<std::int16_t>(in.byte() | (in.byte() << 8)));
            break;
        default: {
            // Any other report, raw.
            for (int i = 0; i < 16; ++i)
                report[i] = in.byte();
            link.dispatchReport(report, kReportSize);
            break;
        }
        }
        checkRuns(link);
    }
    return 0;
}
