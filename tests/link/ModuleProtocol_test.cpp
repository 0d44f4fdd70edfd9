/*
 * Checks the bytes that ModuleProtocol builds and the limits it applies, against literal values
 * and without any device. Payloads and reports are mostly compared as hex text, so a mismatch
 * prints the bytes themselves. The calibration tests share one layout: parameters from byte 0,
 * size and flags from 104, the offset count at 112, offset pairs from 116 and the tracking block
 * at 316-369.
 */
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "tests/link/ScriptedBackend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace ModuleProtocol;
using linktest::hexText;

namespace {

// Reading stops at the first token that is not hex, so a typing error in the table gives a shorter
// vector, which the size check in the tracking test reports.
std::vector<unsigned char> hexBytes(const std::string& text)
{
    std::vector<unsigned char> bytes;
    std::istringstream in(text);
    unsigned int byte = 0;
    while (in >> std::hex >> byte)
        bytes.push_back(static_cast<unsigned char>(byte));
    return bytes;
}

// The tracking block as the module expects it, one line of the table per case: bytes 316-369.
// "a b" / "c d" are written out for the thresholds of the case.
struct TrackingCase {
    eLens lens;
    int firmware;
    // Each threshold takes two bytes, low byte first: the first lands at 359-360, the second at
    // 362-363. A threshold of -1 is expected with a high byte of 00, not the FF of a sign
    // extension.
    int y1;
    int y2;
    const char* bytes316to369;
};

// The pieces are joined as adjacent string literals, so the trailing spaces are needed to keep the
// bytes apart. A full row is 9 bytes from 316, 4 of its own, 12 from 329, 4 from 341, 20 from 345
// and 5 from 365: 54 in all.
#define COMMON_316 "01 01 00 50 00 00 27 00 00 "
#define COMMON_329 "05 00 1E 00 00 1E 00 00 05 01 00 00 "
#define TAIL_365 "01 00 05 0A 05"
// For lenses without a second group of settings the five tail bytes follow directly at 345-349,
// and the remaining 20 bytes are zero.
#define OTHER_LENS COMMON_316 "20 03 04 1E " COMMON_329 "1E 00 01 01 01 00 05 0A 05 " \
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"

// Thresholds used below: 300 = 2C 01, 719 = CF 02, -1 = FF 00.
const TrackingCase kTrackingCases[] = {
    {LENS_3, 11, 300, 719, COMMON_316 "18 04 05 32 " COMMON_329 "19 00 01 01 "
                           "00 50 00 00 A7 00 00 18 05 06 28 05 00 1E 2C 01 1E CF 02 05 " TAIL_365},
    {LENS_3, 42, 300, 719, COMMON_316 "18 04 05 32 " COMMON_329 "19 00 01 01 "
                           "00 50 00 00 A7 00 00 18 05 06 28 05 00 1E 2C 01 1E CF 02 05 " TAIL_365},
    {LENS_3, 10, 300, 719, COMMON_316 "18 08 0B 28 " COMMON_329 "19 00 01 01 "
                           "00 50 00 00 A7 00 00 20 02 03 0C 04 18 1E 2C 01 07 CF 02 02 " TAIL_365},
    {LENS_3, 9, 300, 719, COMMON_316 "10 07 0C 50 " COMMON_329 "19 00 01 01 "
                          "00 50 00 00 A7 00 00 20 02 03 0C 04 18 1E 2C 01 07 CF 02 02 " TAIL_365},
    {LENS_3, 0, -1, -1, COMMON_316 "10 07 0C 50 " COMMON_329 "19 00 01 01 "
                        "00 50 00 00 A7 00 00 20 02 03 0C 04 18 1E FF 00 07 FF 00 02 " TAIL_365},
    {LENS_2, 11, 300, 719, COMMON_316 "20 0B 0C 14 " COMMON_329 "19 00 01 01 "
                           "00 50 00 00 A7 00 00 20 04 05 14 05 00 1E 2C 01 14 CF 02 05 " TAIL_365},
    {LENS_2, 10, -1, -1, COMMON_316 "20 08 0B 28 " COMMON_329 "19 00 01 01 "
                         "00 50 00 00 A7 00 00 20 04 05 14 05 00 1E FF 00 14 FF 00 05 " TAIL_365},
    {LENS_1, 11, -1, -1, COMMON_316 "18 04 05 32 " COMMON_329 "19 00 01 01 "
                         "00 50 00 00 27 00 00 18 05 06 28 05 00 1E FF 00 1E FF 00 05 " TAIL_365},
    {LENS_1, 10, 300, 719, COMMON_316 "18 07 0C 50 " COMMON_329 "19 00 01 01 "
                           "00 50 00 00 27 00 00 18 07 0C 50 05 00 1E 2C 01 1E CF 02 05 " TAIL_365},
    {LENS_NONE, 11, 300, 719, OTHER_LENS},
    {LENS_4, 11, 300, 719, OTHER_LENS},
    {static_cast<eLens>(7), 10, -1, -1, OTHER_LENS},
};

} // namespace

// The rows sit on both sides of each firmware step: LENS_3 changes at 10 and again at 11, LENS_1
// and LENS_2 at 11. Firmware 42 must give the same block as 11.
TEST(ModuleProtocol, TrackingBlockMatchesTableForEveryLensAndFirmware)
{
    for (const TrackingCase& c : kTrackingCases) {
        const std::vector<unsigned char> expected = hexBytes(c.bytes316to369);
        // Checked first, so that a row of the wrong length is reported as an error of the table
        // and not of the builder.
        ASSERT_EQ(expected.size(), static_cast<size_t>(kTrackingBlockSize)) << "lens " << c.lens;

        CalibParameterArgs args;
        args.lens = c.lens;
        args.firmware = c.firmware;
        args.withTracking = true;
        args.yThreshold1 = c.y1;
        args.yThreshold2 = c.y2;
        const auto payload = buildCalibParameterPayload(args);
        EXPECT_EQ(hexText(payload.data() + kTrackingBlockOffset, kTrackingBlockSize),
                  hexText(expected.data(), expected.size()))
            << "lens " << c.lens << " firmware " << c.firmware;
    }
}

TEST(ModuleProtocol, CalibPayloadCarriesParametersWindowFlagsAndOffsets)
{
    double params[kCalibParamCount];
    // The small quadratic term needs double precision, so a parameter that passed through a float
    // on its way would no longer compare equal.
    for (int i = 0; i < kCalibParamCount; ++i)
        params[i] = 0.5 * i - 3.25e-7 * i * i;
    const float offsets[] = {1.5f, -2.0f, 0.25f, 3.0f, -0.125f, 7.0f};

    CalibParameterArgs args;
    args.params = params;
    args.ceiling = 1;
    args.rear = 0;
    args.width = 1920;
    args.height = 1080;
    args.lens = LENS_3;
    args.environment = 0;
    args.withOffsets = true;
    args.offsetCount = 3;
    args.offsets = offsets;
    args.withTracking = true;
    args.yThreshold1 = args.yThreshold2 = 512;
    args.firmware = 11;
    const auto p = buildCalibParameterPayload(args);

    for (int i = 0; i < kCalibParamCount; ++i) {
        double value;
        std::memcpy(&value, p.data() + 8 * i, sizeof value);  // the test host is little-endian
        EXPECT_EQ(value, params[i]) << i;
    }
    // 1920 is 0x0780 and 1080 is 0x0438, both low byte first. Of the four single bytes after them,
    // 01 is the ceiling flag and 03 the lens.
    EXPECT_EQ(hexText(p.data() + 104, 8), "80 07 38 04 01 00 03 00");
    EXPECT_EQ(readI32(p.data() + 112), 3);
    for (int i = 0; i < 6; ++i) {
        float value;
        std::memcpy(&value, p.data() + 116 + 4 * i, sizeof value);
        EXPECT_EQ(value, offsets[i]) << i;
    }
    // Three pairs are six floats, 24 bytes, so the used part ends at 140 and the rest up to the
    // tracking block must stay zero.
    for (int i = 116 + 24; i < 316; ++i)
        EXPECT_EQ(p[i], 0) << "beyond the count, byte " << i;
    // 512 is 0x0200, hence 00 02 for both thresholds, with the fixed bytes 1E and 05 of this lens
    // after them.
    EXPECT_EQ(hexText(p.data() + 359, 6), "00 02 1E 00 02 05");
}

TEST(ModuleProtocol, CalibPayloadWithoutOffsetsOrTrackingIsZeroFrom112)
{
    const float offsets[] = {1.0f, 2.0f};
    struct Case {
        bool withTracking;
        int firstNonZeroAllowed;  // bytes from here on may be set
    } cases[] = {{false, 370}, {true, 316}};
    for (const Case& c : cases) {
        CalibParameterArgs args;
        args.width = 1280;
        args.height = 800;
        args.lens = LENS_3;
        args.withOffsets = false;
        args.offsetCount = 1;       // ignored without offsets
        args.offsets = offsets;
        args.withTracking = c.withTracking;
        const auto p = buildCalibParameterPayload(args);
        for (int i = 112; i < c.firstNonZeroAllowed; ++i)
            EXPECT_EQ(p[i], 0) << "byte " << i << " tracking " << c.withTracking;
    }
}

// The room from 116 to 315 is 200 bytes, or 25 pairs of two 4-byte floats. A 26th pair would start
// at 316 and run into the tracking block.
TEST(ModuleProtocol, OffsetCountIsClampedToTwentyFivePairs)
{
    // All 30 pairs really exist, so a missing clamp shows up as a wrong result and not as a read
    // past the input. 1.0f has non-zero bytes, which makes an overrun visible below.
    std::vector<float> offsets(2 * 30, 1.0f);
    CalibParameterArgs args;
    args.withOffsets = true;
    args.offsetCount = 30;
    args.offsets = offsets.data();
    const auto p = buildCalibParameterPayload(args);
    EXPECT_EQ(readI32(p.data() + 112), 25);
    for (int i = 316; i < 370; ++i)
        EXPECT_EQ(p[i], 0) << i;
}

// Both parts are printed in decimal and the minor is padded to at least two digits, so 0x05 gives
// "05" while 0xFF keeps its three digits.
TEST(ModuleProtocol, VersionTextIsMajorDotTwoDigitMinor)
{
    EXPECT_EQ(versionText(0x32, 0x0A), QStringLiteral("50.10"));
    EXPECT_EQ(versionText(0x33, 0x05), QStringLiteral("51.05"));
    EXPECT_EQ(versionText(0x01, 0xFF), QStringLiteral("1.255"));
}

TEST(ModuleProtocol, BlackLevelByLensAndFirmware)
{
    struct Case {
        eLens lens;
        int firmware;
        unsigned char level;
    } cases[] = {{LENS_3, 9, 0x60}, {LENS_3, 10, 0x40}, {LENS_3, 11, 0x40}, {LENS_1, 0, 0x70},
                 {LENS_2, 11, 0x80}, {LENS_4, 11, 0x80}, {LENS_NONE, 0, 0x80}};
    for (const Case& c : cases)
        EXPECT_EQ(blackLevel(c.lens, c.firmware), c.level) << c.lens << " " << c.firmware;
}

TEST(ModuleProtocol, CommandReportFraming)
{
    // Left uninitialised, so the zero check after the payload shows that the builder clears the
    // rest of the report itself.
    unsigned char out[kWriteSize];
    const unsigned char payload[3] = {0x0A, 0x35, 0x7F};
    ASSERT_TRUE(buildCommandReport(CMD_IIC_WR, payload, 3, out));
    // One zero byte, then the code in four bytes and the length in four, low byte first, then the
    // payload from byte 9.
    EXPECT_EQ(hexText(out, 12), "00 06 10 00 00 03 00 00 00 0A 35 7F");
    for (int i = 12; i < kWriteSize; ++i)
        EXPECT_EQ(out[i], 0) << i;

    // A negative length counts as no payload, and the length field is then 0.
    ASSERT_TRUE(buildCommandReport(CMD_SENDFRAME, nullptr, -5, out));
    EXPECT_EQ(hexText(out, 9), "00 0C 11 00 00 00 00 00 00");

    // One byte more than the limit, so that the refused call still points at real memory.
    std::vector<unsigned char> big(kMaxPayload + 1, 1);
    EXPECT_TRUE(buildCommandReport(CMD_SET_CALIB_PARAMETER, big.data(), kMaxPayload, out));
    EXPECT_FALSE(buildCommandReport(CMD_SET_CALIB_PARAMETER, big.data(), kMaxPayload + 1, out));
    EXPECT_FALSE(buildCommandReport(CMD_SET_CALIB_PARAMETER, nullptr, 4, out));
}

// A block is 24 reports and 11520 bytes. Each report starts 496 bytes after the one before, so
// report 23 starts at 11408 and has only 112 bytes of room. Report 1919 is 79 * 24 + 23, the last
// of block 79.
TEST(ModuleProtocol, ImagePlacementAndFit)
{
    EXPECT_EQ(imagePlacementOffset(0), 0);
    EXPECT_EQ(imagePlacementOffset(5), 2480);
    EXPECT_EQ(imagePlacementOffset(23), 11408);
    EXPECT_EQ(imagePlacementOffset(24), 11520);
    EXPECT_EQ(imagePlacementOffset(1919), 79 * 11520 + 11408);

    // The length counts 8 bytes ahead of the image data, so 8 to 504 is the valid range. Live
    // report 479 starts at 230288; 112 data bytes end at 230400 and one more is refused. The
    // extreme values make sure that no overflow turns a bad report into a fitting one.
    struct Case {
        std::int32_t length;
        std::int32_t sequence;
        bool fits;
    } live[] = {
        {8 + 496, 0, true},     {8, 0, true},         {7, 0, false},         {505, 0, false},
        {8 + 496, -1, false},   {8 + 112, 479, true}, {8 + 113, 479, false}, {8, 480, false},
        {-2147483647 - 1, 3, false}, {8, 2147483647, false},
    };
    for (const Case& c : live)
        EXPECT_EQ(imageReportFits(c.length, c.sequence, kLiveReports, kLiveFrameBytes), c.fits)
            << c.length << " " << c.sequence;
    EXPECT_TRUE(imageReportFits(8 + 112, 1919, kCaptureReports, kCaptureBytes));
    EXPECT_FALSE(imageReportFits(8 + 113, 1919, kCaptureReports, kCaptureBytes));
    EXPECT_FALSE(imageReportFits(8, 1920, kCaptureReports, kCaptureBytes));
}

TEST(ModuleProtocol, BrightnessWritesHoldGainAndRelease)
{
    // 0x01F3 is split into 0x01 for 0x350A and 0xF3 for 0x350B. The order is part of the check:
    // the two writes to 0x3008 must enclose both halves.
    const auto writes = brightnessWrites(0x01F3);
    const unsigned short addresses[] = {0x3008, 0x350A, 0x350B, 0x3008};
    const unsigned char values[] = {0x42, 0x01, 0xF3, 0x02};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(writes[i].address, addresses[i]) << i;
        EXPECT_EQ(writes[i].value, values[i]) << i;
        EXPECT_EQ(writes[i].code, static_cast<std::uint32_t>(CMD_IIC_WR));
    }
}
