/*
 * Turns values into the little-endian bytes of the module's reports and back, and works out where
 * image reports belong in an image. The read and write helpers at the top do the byte work; they
 * check no bounds, so the pointer must have room for the whole field. The payload builders fill
 * fixed-size arrays through them, and buildCommandReport puts a finished payload behind the code
 * and length header. The image functions share one placement formula, so acceptance and data size
 * agree on offsets. No state is kept between calls: results depend on arguments and constants
 * only.
 */
#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <algorithm>
#include <cstring>

static_assert(sizeof(bulk_packet) == ModuleProtocol::kReportSize, "bulk_packet is one report");
// These offsets tie the struct to the constants, so code that overlays bulk_packet on a report and
// code that reads by offset see the same fields.
static_assert(offsetof(bulk_packet, sequence) == ModuleProtocol::kImageSequenceOffset, "bulk_packet layout");
static_assert(offsetof(bulk_packet, totalSize) == ModuleProtocol::kImageTotalSizeOffset, "bulk_packet layout");
static_assert(offsetof(bulk_packet, data) == ModuleProtocol::kImageDataOffset, "bulk_packet layout");
static_assert(ModuleProtocol::kLiveReports == 480, "live frame is 20 blocks");
static_assert(ModuleProtocol::kCaptureReports == 1920, "capture is 80 blocks");
static_assert(ModuleProtocol::kTrackingBlockOffset + ModuleProtocol::kTrackingBlockSize
                  == ModuleProtocol::kCalibPayloadSize, "tracking block closes the payload");

namespace ModuleProtocol {

std::uint16_t readU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t readU32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
    // more shifted by 24 would reach the sign bit. Bytes 78 56 34 12 give 0x12345678 on any host
    // byte order.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t readI32(const unsigned char* p)
{
    // The bit pattern is kept, so FF FF FF FF reads as -1. Image length and sequence fields can
    // therefore arrive negative and need a range check.
    return static_cast<std::int32_t>(readU32(p));
}

float readF32(const unsigned char* p)
{
    const std::uint32_t bits = readU32(p);
    float value = 0.0f;
    // Copying the bits avoids an aliasing violation and needs no alignment of p. It relies on
    // float being 32 bits wide.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void writeU16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void writeU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

void writeI32(unsigned char* p, std::int32_t v)
{
    writeU32(p, static_cast<std::uint32_t>(v));
}

void writeF32(unsigned char* p, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    writeU32(p, bits);
}

void writeF64(unsigned char* p, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // The low word goes first to keep the whole 8 bytes little-endian: 1.0, with bits
    // 0x3FF0000000000000, goes out as six zero bytes, then F0 3F.
    writeU32(p, static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
    writeU32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}

bool buildCommandReport(std::uint32_t code, const unsigned char* payload, long length,
                        unsigned char (&out)[kWriteSize])
{
    // Both checks come before the first write, which is what leaves out untouched on failure. A
    // negative length passes here and becomes 0 below.
    if (length > kMaxPayload || (length > 0 && payload == nullptr))
        return false;
    const long payloadLength = std::max(0L, length);
    // Clearing the whole buffer sets the report number to 0 and keeps bytes of an earlier command
    // out of the space after a short payload.
    std::memset(out, 0, sizeof out);
    // The extra 1 steps over the report number: code is at out[1..4], length at out[5..8] and
    // payload from out[9]. The largest payload, 504 bytes, ends exactly at the end of the 513-byte
    // buffer.
    writeU32(out + 1 + kCodeOffset, code);
    writeU32(out + 1 + kLengthOffset, static_cast<std::uint32_t>(payloadLength));
    if (payloadLength > 0)
        std::memcpy(out + 1 + kPayloadOffset, payload, static_cast<size_t>(payloadLength));
    return true;
}

namespace {

// The bytes of the tracking block that differ by lens and firmware. The rest is common to all
// rows; 'a b' and 'c d' are the two thresholds, threshold1Tail and threshold2Tail the byte after
// each of them.
struct TrackingRow {
    // Payload bytes 325-328.
    unsigned char at325[4];
    // Payload bytes 345-358, ending right before the first threshold at 359.
    unsigned char at345[14];
    unsigned char threshold1Tail;  // byte 361
    unsigned char threshold2Tail;  // byte 364
};

constexpr TrackingRow kLens3Fw11{{0x18, 0x04, 0x05, 0x32},
                                 {0x00, 0x50, 0x00, 0x00, 0xA7, 0x00, 0x00, 0x18, 0x05, 0x06, 0x28, 0x05, 0x00, 0x1E},
                                 0x1E, 0x05};
constexpr TrackingRow kLens3Fw10{{0x18, 0x08, 0x0B, 0x28},
                                 {0x00, 0x50, 0x00, 0x00, 0xA7, 0x00, 0x00, 0x20, 0x02, 0x03, 0x0C, 0x04, 0x18, 0x1E},
                                 0x07, 0x02};
constexpr TrackingRow kLens3FwOld{{0x10, 0x07, 0x0C, 0x50},
                                  {0x00, 0x50, 0x00, 0x00, 0xA7, 0x00, 0x00, 0x20, 0x02, 0x03, 0x0C, 0x04, 0x18, 0x1E},
                                  0x07, 0x02};
constexpr TrackingRow kLens2Fw11{{0x20, 0x0B, 0x0C, 0x14},
                                 {0x00, 0x50, 0x00, 0x00, 0xA7, 0x00, 0x00, 0x20, 0x04, 0x05, 0x14, 0x05, 0x00, 0x1E},
                                 0x14, 0x05};
constexpr TrackingRow kLens2FwOld{{0x20, 0x08, 0x0B, 0x28},
                                  {0x00, 0x50, 0x00, 0x00, 0xA7, 0x00, 0x00, 0x20, 0x04, 0x05, 0x14, 0x05, 0x00, 0x1E},
                                  0x14, 0x05};
constexpr TrackingRow kLens1Fw11{{0x18, 0x04, 0x05, 0x32},
                                 {0x00, 0x50, 0x00, 0x00, 0x27, 0x00, 0x00, 0x18, 0x05, 0x06, 0x28, 0x05, 0x00, 0x1E},
                                 0x1E, 0x05};
constexpr TrackingRow kLens1FwOld{{0x18, 0x07, 0x0C, 0x50},
                                  {0x00, 0x50, 0x00, 0x00, 0x27, 0x00, 0x00, 0x18, 0x07, 0x0C, 0x50, 0x05, 0x00, 0x1E},
                                  0x1E, 0x05};

constexpr unsigned char kCommonAt316[9] = {0x01, 0x01, 0x00, 0x50, 0x00, 0x00, 0x27, 0x00, 0x00};
constexpr unsigned char kCommonAt329[12] = {0x05, 0x00, 0x1E, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x05, 0x01, 0x00, 0x00};
constexpr unsigned char kKnownLensAt341[4] = {0x19, 0x00, 0x01, 0x01};
constexpr unsigned char kOtherLensAt341[4] = {0x1E, 0x00, 0x01, 0x01};
constexpr unsigned char kOtherLensAt325[4] = {0x20, 0x03, 0x04, 0x1E};
constexpr unsigned char kTail[5] = {0x01, 0x00, 0x05, 0x0A, 0x05};  // 365-369; 345-349 for other lenses

const TrackingRow* trackingRow(eLens lens, int firmware)
{
    switch (lens) {
    case LENS_3:
        // Rows are picked by lower bound, so firmware above 11 uses the 11 row. Anything below 10,
        // including the default 0 of CalibParameterArgs, uses the old row.
        return firmware >= 11 ? &kLens3Fw11 : firmware == 10 ? &kLens3Fw10 : &kLens3FwOld;
    case LENS_2:
        // Firmware 10 has a row of its own for LENS_3 only; here, and for LENS_1, it falls to the
        // old row.
        return firmware >= 11 ? &kLens2Fw11 : &kLens2FwOld;
    case LENS_1:
        return firmware >= 11 ? &kLens1Fw11 : &kLens1FwOld;
    default:
        return nullptr;
    }
}

// A threshold goes out as its low byte, then the low byte of y / 256 truncated toward zero:
// the 16-bit value for 0..719, and FF 00 for -1.
void writeThreshold(unsigned char* p, int y)
{
    // For 719 the bytes are CF 02, since 719 = 2 * 256 + 207. The next line divides instead of
    // shifting because -1 / 256 is 0, while an arithmetic shift of -1 would stay -1 and send FF
    // FF.
    p[0] = static_cast<unsigned char>(y & 0xFF);
    p[1] = static_cast<unsigned char>((y / 256) & 0xFF);
}

} // namespace

std::array<unsigned char, kTrackingBlockSize> buildTrackingBlock(eLens lens, int firmware, int yThreshold1,
                                                                 int yThreshold2)
{
    // The zero fill matters for lenses without a row, where bytes 350-369 are not written
    // afterwards.
    std::array<unsigned char, kTrackingBlockSize> block{};
    // Indexed by payload offset, as the layout of the block is given.
    auto at = [&](int payloadOffset) { return block.data() + (payloadOffset - kTrackingBlockOffset); };
    // Nothing checks the range here: offset and n must stay within payload bytes 316-369.
    auto put = [&](int payloadOffset, const unsigned char* bytes, size_t n) { std::memcpy(at(payloadOffset), bytes, n); };

    // The common pieces cover 316-324 and 329-340, leaving 325-328 and everything from 341 on to
    // the lens.
    put(316, kCommonAt316, sizeof kCommonAt316);
    put(329, kCommonAt329, sizeof kCommonAt329);
    const TrackingRow* row = trackingRow(lens, firmware);
    // Without a row the tail moves up to 345-349 and both thresholds are ignored.
    if (row == nullptr) {
        put(325, kOtherLensAt325, sizeof kOtherLensAt325);
        put(341, kOtherLensAt341, sizeof kOtherLensAt341);
        put(345, kTail, sizeof kTail);
        return block;
    }
    // With a row, the remaining pieces fill 325-328 and 341-369 without gap or overlap, so each
    // byte of the block is set once and their order is free.
    put(325, row->at325, sizeof row->at325);
    put(341, kKnownLensAt341, sizeof kKnownLensAt341);
    put(345, row->at345, sizeof row->at345);
    writeThreshold(at(359), yThreshold1);
    *at(361) = row->threshold1Tail;
    writeThreshold(at(362), yThreshold2);
    *at(364) = row->threshold2Tail;
    put(365, kTail, sizeof kTail);
    return block;
}

std::array<unsigned char, kCalibPayloadSize> buildCalibParameterPayload(const CalibParameterArgs& args)
{
    // Starting from zeros means each part skipped below is sent as zeros, including an offset
    // count of 0.
    std::array<unsigned char, kCalibPayloadSize> payload{};
    unsigned char* p = payload.data();
    if (args.params != nullptr) {
        // The 13 doubles take bytes 0-103, right up to the width field at 104. The caller's array
        // must hold all 13.
        for (int i = 0; i < kCalibParamCount; ++i)
            writeF64(p + 8 * i, args.params[i]);
    }
    // Width and height keep their low 16 bits, and the single-byte fields below their low 8 bits;
    // values outside those ranges wrap silently.
    writeU16(p + kCalibWidthOffset, static_cast<std::uint16_t>(args.width));
    writeU16(p + kCalibHeightOffset, static_cast<std::uint16_t>(args.height));
    p[kCalibCeilingOffset] = static_cast<unsigned char>(args.ceiling);
    p[kCalibRearOffset] = static_cast<unsigned char>(args.rear);
    p[kCalibLensOffset] = static_cast<unsigned char>(args.lens);
    p[kCalibEnvironmentOffset] = static_cast<unsigned char>(args.environment);
    if (args.withOffsets && args.offsets != nullptr) {
        // The clamp keeps the pairs inside their area: 25 pairs are 50 floats in bytes 116-315,
        // and the tracking block starts at 316. The count sent is the clamped one, so it matches
        // the pairs written.
        const int count = std::clamp(args.offsetCount, 0, kMaxPointOffsets);
        writeI32(p + kCalibOffsetCountOffset, count);
        // Runs over single floats, x and y in turn, so offsets must hold 2 * count values. Pair 3
        // lands at bytes 140-147.
        for (int i = 0; i < 2 * count; ++i)
            writeF32(p + kCalibOffsetsOffset + 4 * i, args.offsets[i]);
    }
    if (args.withTracking) {
        const auto block = buildTrackingBlock(args.lens, args.firmware, args.yThreshold1, args.yThreshold2);
        std::memcpy(p + kTrackingBlockOffset, block.data(), block.size());
    }
    return payload;
}

unsigned char blackLevel(eLens lens, int firmware)
{
    // Firmware matters for LENS_3 only, with the break at 10 and not at 11 as in most tracking
    // rows. LENS_2 and lenses not named here share the final value.
    if (lens == LENS_3)
        return firmware < 10 ? 0x60 : 0x40;
    if (lens == LENS_1)
        return 0x70;
    return 0x80;
}

QString versionText(unsigned char major, unsigned char minor)
{
    // Two digits are a minimum, not a limit: 1 and 5 give "1.05", 1 and 123 give "1.123".
    return QString::asprintf("%d.%02d", major, minor);
}

long imagePlacementOffset(int sequence, ImageLayout layout)
{
    if (layout == ImageLayout::Linear)
        return static_cast<long>(sequence) * kImageMaxData;
    // A block holds 11,520 bytes, less than 24 * 496 = 11,904, so the offset restarts at each
    // block boundary. Report 23 starts at 11,408 and report 25 at 11,520 + 496 = 12,016, where the
    // linear layout would give 12,400.
    return static_cast<long>(sequence / kReportsPerBlock) * kBlockBytes
           + static_cast<long>(sequence % kReportsPerBlock) * kImageMaxData;
}

bool imageReportFits(std::int32_t length, std::int32_t sequence, int reportCount, long imageBytes,
                     ImageLayout layout)
{
    if (length < kImageMinLength || length > kImageMaxLength)
        return false;
    // The sequence is checked before it is used for an offset, since a negative one would place
    // data before the image.
    if (sequence < 0 || sequence >= reportCount)
        return false;
    // Taking 8 off the length leaves the data bytes. For the last report of a capture, 1919, the
    // offset is 921,488, so at most 112 data bytes, or a length of 120, still fit in 921,600.
    return imagePlacementOffset(sequence, layout) + (length - kImageMinLength) <= imageBytes;
}

long imageReportDataBytes(int sequence, long imageBytes, ImageLayout layout)
{
    const long offset = imagePlacementOffset(sequence, layout);
    long end = imageBytes;
    // Ending at the block boundary is what shortens report 23 to 11,520 - 11,408 = 112 bytes. The
    // linear layout has only the image end to stop at.
    if (layout == ImageLayout::Blocked)
        end = std::min(end, static_cast<long>(sequence / kReportsPerBlock + 1) * kBlockBytes);
    // The result is not raised to 0: report 1920 of a capture gives 0 and later ones go negative,
    // so test it before using it as a size.
    return std::min<long>(kImageMaxData, end - offset);
}

int imageReportCount(long imageBytes, ImageLayout layout)
{
    // Rounds up so that a partly filled last report counts: 921,600 bytes give 1859.
    if (layout == ImageLayout::Linear)
        return static_cast<int>((imageBytes + kImageMaxData - 1) / kImageMaxData);
    // A partly filled block counts with all its 24 reports. An image of 11,521 bytes gives 48,
    // although reports 25-47 have no data and imageReportDataBytes is negative for them.
    const long blocks = (imageBytes + kBlockBytes - 1) / kBlockBytes;
    return static_cast<int>(blocks * kReportsPerBlock);
}

std::array<iic_packet, 4> brightnessWrites(unsigned short gain)
{
    std::array<iic_packet, 4> writes{};
    // The two gain bytes sit between a start and an end write to the same register, so the four
    // entries must be sent in array order. Gain 0x01F8 is split into 01 and F8.
    writes[0].address = kRegGroupHold;
    writes[0].value = kGroupHoldStart;
    writes[1].address = kRegGainHigh;
    writes[1].value = static_cast<std::uint8_t>(gain >> 8);
    writes[2].address = kRegGainLow;
    writes[2].value = static_cast<std::uint8_t>(gain & 0xFF);
    writes[3].address = kRegGroupHold;
    writes[3].value = kGroupHoldEnd;
    return writes;
}

} // namespace ModuleProtocol
