// Feeds random streams of reports to the older link: each step takes a few input bytes and makes
// one whole-image capture or live-frame report in the linear layout (codes, sequence numbers and
// lengths biased towards the valid ones), an end report, a report of any code and length read
// at any length (the dispatcher and the live-view drain), or a new capture or frame request.
// After every step the run list must lie within the capture, at most 233 reports per run.
#include "T3SetupCtrl/link/OlderProtocol.h"
#include "setup-older/link/CamDevCtrl.h"
#include "tests/fuzz/FuzzLink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ModuleProtocol;
using fuzzsupport::Input;

namespace {

CamDevCtrl& olderLink()
{
    return fuzzsupport::fuzzLink<CamDevCtrl>([](CamDevCtrl&, fuzzsupport::SignalReader&) {});
}

const std::uint32_t kImageCodes[] = {DAT_AC_IMAGE, DAT_AC_IMAGE_PART, DAT_IMAGE};
const std::uint32_t kEndCodes[] = {DAT_AC_IMGEND, DAT_AC_IMAGE_PART_END, DAT_IMGEND};
// The codes whose handling differs in the older link, to make raw reports of.
const std::uint32_t kOwnCodes[] = {RES_AC_RESULT, RES_MC_RESULT, RES_AC_RESULT_GENERATE_END, DAT_OPTION,
                                   DAT_EEPROM,    DAT_MC_INPUT_POINT, RES_MC_PATTERN_END, DAT_VERSION};

void checkRuns(const CamDevCtrl& link)
{
    for (const CamDevCtrl::tRun& run : link.missedRuns()) {
        if (run.first < 0 || run.last >= OlderProtocol::kCaptureReports || run.first > run.last
            || run.last - run.first + 1 > OlderProtocol::kMaxRunLength)
            std::abort();
    }
    if (link.runIndex() < 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CamDevCtrl& link = olderLink();
    Input in(data, size);
    unsigned char report[kReportSize];
    for (int steps = 0; !in.empty() && steps < 8192; ++steps) {
        const std::uint8_t op = in.byte();
        std::memset(report, 0, sizeof report);
        switch (op % 16) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: {
            // An image report: mostly a valid sequence number and the length of its place.
            const std::uint32_t code = kImageCodes[op % 3];
            const std::uint8_t shape = in.byte();
            std::int32_t sequence = static_cast<std::int32_t>(in.byte() | (in.byte() << 8));
            sequence %= (shape & 8) ? 0x7FFFFFFF : OlderProtocol::kCaptureReports + 8;
            std::int32_t length = 8 + static_cast<std::int32_t>(imageReportDataBytes(
                                          sequence, code == DAT_IMAGE ? kLiveFrameBytes : kCaptureBytes, ImageLayout::Linear));
            if (shape & 1)
                sequence = static_cast<std::int32_t>(in.word());
            if (shape & 2)
                length = static_cast<std::int32_t>(in.word());
            else if (shape & 4)
                length = 8 + in.byte() * 2;
            writeU32(report, code);
            writeI32(report + kLengthOffset, length);
            writeI32(report + kImageSequenceOffset, sequence);
            writeU32(report + kImageTotalSizeOffset, (shape & 16) ? in.word() : kCaptureBytes);
            report[kImageDataOffset] = in.byte();
            const int readLength = (shape & 32) ? in.byte() * 2 : kReportSize;
            link.dispatchReport(report, readLength);
            break;
        }
        case 6:
        case 7:
        case 8:
            writeU32(report, kEndCodes[op % 3]);
            link.dispatchReport(report, kReportSize);
            break;
        case 9:
            link.send_ac_sendimg(in.byte() % 4);  // mostly kinds 1 and 2
            break;
        case 10:
            link.request_sendframe();
            break;
        case 11:
            link.collectMissedImageSeq();
            break;
        case 12: {
            // A report of the older link's own codes with any length field and payload.
            writeU32(report, kOwnCodes[in.byte() % (sizeof kOwnCodes / sizeof kOwnCodes[0])]);
            writeU32(report + kLengthOffset, (in.byte() & 1) ? in.word() : in.byte());
            for (int i = kPayloadOffset; i < kPayloadOffset + 8; ++i)
                report[i] = in.byte();
            link.dispatchReport(report, kReportSize);
            break;
        }
        default: {
            // Any report, read at any length, through the dispatcher and the live-view drain.
            const int wanted = in.byte() * 2 + (in.byte() & 1);
            const int readLength = wanted > kReportSize ? kReportSize : wanted;
            for (int i = 0; i < 16; ++i)
                report[i] = in.byte();
            // A copy of exactly the read length, so that any read beyond it is caught.
            std::unique_ptr<unsigned char[]> read(new unsigned char[readLength > 0 ? readLength : 1]);
            std::memcpy(read.get(), report, static_cast<size_t>(readLength));
            if (op & 16)
                link.drainReport(read.get(), readLength);
            else
                link.dispatchReport(read.get(), readLength);
            break;
        }
        }
        checkRuns(link);
    }
    return 0;
}
