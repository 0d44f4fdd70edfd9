/*
 * Derives from the layout and the two report counts the first sequence numbers and lengths that
 * fall outside a capture or live frame, and puts them in one table with fixed bad values.
 */
#include "tests/link/BadImageReports.h"

#include <climits>

using namespace ModuleProtocol;

namespace linktest {

std::vector<BadImageReport> badImageReports(ImageLayout layout, int captureReports, int liveReports)
{
    // Sequence numbers start at 0, so the count itself is the first one out of range; the table
    // uses it as such.
    const int lastCapture = captureReports - 1;
    const int lastLive = liveReports - 1;
    // One byte more than the last report of the image holds.
    const int beyondCapture = kImageMinLength + int(imageReportDataBytes(lastCapture, kCaptureBytes, layout)) + 1;
    const int beyondLive = kImageMinLength + int(imageReportDataBytes(lastLive, kLiveFrameBytes, layout)) + 1;
    // Lengths 7 and 505 sit one step outside the range 8 to 504, while INT_MAX and INT_MIN could
    // overflow a check that does arithmetic on the field before testing its range.
    return {
        {"length below 8", DAT_IMAGE, 7, 0, -1},
        {"length above 504", DAT_AC_IMAGE, 505, 0, -1},
        {"huge length", DAT_AC_IMAGE, INT_MAX, 0, -1},
        {"negative length", DAT_AC_IMAGE, -1, 0, -1},
        {"negative sequence", DAT_IMAGE, 504, -1, -1},
        {"most negative sequence", DAT_AC_IMAGE, 504, INT_MIN, -1},
        {"sequence beyond a live frame", DAT_IMAGE, 504, liveReports, -1},
        {"sequence beyond a capture", DAT_AC_IMAGE, 504, captureReports, -1},
        {"huge sequence", DAT_AC_IMAGE, 504, INT_MAX, -1},
        {"data leaving the live frame", DAT_IMAGE, beyondLive, lastLive, -1},
        {"data leaving the capture", DAT_AC_IMAGE, beyondCapture, lastCapture, -1},
        {"short read", DAT_AC_IMAGE, 504, 0, 100},
        {"header only", DAT_AC_IMAGE, 504, 0, 8},
        {"part with no run pending", DAT_AC_IMAGE_PART, 504, 0, -1},
        {"end of a part with no run pending", DAT_AC_IMAGE_PART_END, 0, 0, -1},
        {"unknown code", 0xDEADBEEF, 504, 0, -1},
        {"code 0", 0, 504, 0, -1},
    };
}

} // namespace linktest
