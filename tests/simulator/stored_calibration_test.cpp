// The calibration payload as the simulated module reads and keeps it: every field of the link's
// own payload, the payloads it refuses, and the EEPROM record it writes back.
#include "simulator/StoredCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace simulator;
using namespace ModuleProtocol;

namespace {

// A fitted-looking calibration: a keystoned projection and a barrel lens.
const double kParams[kCalibParamCount] = {1.42,   0.031, -231.5, -0.012,  1.51,     -160.2, -2.1e-5,
                                          4.4e-5, 617.3, 351.1,  1.33e-6, -7.3e-13, 9.2e-18};
// Three x, y pairs in a row, as many as the offsetCount in tuningArgs: pair 1 is (0, 3).
const float kOffsets[6] = {1.5f, -2.25f, 0.0f, 3.0f, -0.5f, 0.125f};

std::vector<unsigned char> payloadOf(const CalibParameterArgs& args)
{
    // The builder's result is copied into a vector because the refusal cases shorten, lengthen and
    // clear it; a full payload is 370 bytes.
    const auto payload = buildCalibParameterPayload(args);
    return std::vector<unsigned char>(payload.begin(), payload.end());
}

CalibParameterArgs tuningArgs()
{
    // kParams and kOffsets have static storage, so the args returned by value may go on pointing
    // at them.
    CalibParameterArgs args;
    args.params = kParams;
    args.ceiling = 1;
    args.rear = 0;
    args.width = 1920;
    args.height = 1080;
    args.lens = LENS_3;
    args.environment = 0;
    args.withOffsets = true;
    args.offsetCount = 3;
    args.offsets = kOffsets;
    args.withTracking = true;
    args.yThreshold1 = 412;
    args.yThreshold2 = 412;
    args.firmware = 12;
    return args;
}

}  // namespace

TEST(StoredCalibration, KeepsEveryFieldOfTheLinksPayload)
{
    const CalibParameterArgs args = tuningArgs();
    const std::vector<unsigned char> payload = payloadOf(args);
    StoredCalibration c;
    ASSERT_TRUE(StoredCalibration::parse(payload, &c));
    // Compared without tolerance: the doubles are carried as they are, so even 9.2e-18 must come
    // back exactly.
    for (int i = 0; i < kCalibParamCount; ++i)
        EXPECT_EQ(c.params[static_cast<size_t>(i)], kParams[i]) << i;
    EXPECT_EQ(c.windowWidth, 1920);
    EXPECT_EQ(c.windowHeight, 1080);
    EXPECT_EQ(c.ceiling, 1);
    EXPECT_EQ(c.rear, 0);
    EXPECT_EQ(c.lens, 3);
    EXPECT_EQ(c.offsetCount, 3);
    EXPECT_EQ(c.offsets[1], cv::Point2f(0.0f, 3.0f));
    // Index 3 is the first pair beyond the count of 3 and must be left at zero.
    EXPECT_EQ(c.offsets[3], cv::Point2f());
    EXPECT_TRUE(c.hasYThresholds);
    EXPECT_EQ(c.yThreshold1, 412);
    EXPECT_EQ(c.yThreshold2, 412);
    EXPECT_EQ(0, std::memcmp(c.trackingBlock.data(), payload.data() + kTrackingBlockOffset, kTrackingBlockSize));
}

TEST(StoredCalibration, ReadsTheThresholdsOnlyWhereTheBlockCarriesThem)
{
    struct Case {
        eLens lens;
        bool tracking;
        int threshold;
        bool has;
        int read;
    };
    // Threshold 0 must count as present, so presence cannot be told by a non-zero value; 719 is
    // 0x02CF and comes back only if both bytes are read. The rows without thresholds are given
    // 300, so that a read of 0 shows the value was left out. The last row differs from an accepted
    // one in withTracking, not in the lens.
    const Case cases[] = {
        {LENS_1, true, 0, true, 0},       {LENS_2, true, 719, true, 719},
        {LENS_3, true, -1, true, 255},  // FF 00: the host's "none" reads as row 255
        {LENS_4, true, 300, false, 0},  // no thresholds for other lenses
        {LENS_NONE, true, 300, false, 0}, {LENS_3, false, 300, false, 0},
    };
    for (const Case& c : cases) {
        CalibParameterArgs args = tuningArgs();
        args.lens = c.lens;
        args.withTracking = c.tracking;
        args.yThreshold1 = args.yThreshold2 = c.threshold;
        StoredCalibration stored;
        ASSERT_TRUE(StoredCalibration::parse(payloadOf(args), &stored));
        EXPECT_EQ(stored.hasYThresholds, c.has) << c.lens << " " << c.threshold;
        EXPECT_EQ(stored.yThreshold1, c.read) << c.lens << " " << c.threshold;
    }
}

TEST(StoredCalibration, RefusesMalformedPayloads)
{
    using Edit = std::function<void(std::vector<unsigned char>&)>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Edit edit;
    };
    // Each edit spoils one thing in an otherwise good payload, so a refusal has one cause.
    // Parameters are 8-byte doubles: 8 * 5 is kParams[5], 8 * 12 the last one, and the first 64
    // bytes hold the eight of the projection. An offset pair is two 4-byte floats, so 8 * 2 + 4 is
    // the y of pair 2, the last one within the count of 3.
    const Case cases[] = {
        {"369 bytes", [](auto& p) { p.pop_back(); }},
        {"371 bytes", [](auto& p) { p.push_back(0); }},
        {"empty", [](auto& p) { p.clear(); }},
        {"NaN parameter", [&](auto& p) { writeF64(p.data() + 8 * 5, nan); }},
        {"infinite k3", [&](auto& p) { writeF64(p.data() + 8 * 12, infinity); }},
        {"zero projection", [](auto& p) { std::fill(p.begin(), p.begin() + 8 * 8, 0); }},
        {"width 0", [](auto& p) { writeU16(p.data() + kCalibWidthOffset, 0); }},
        {"height 0", [](auto& p) { writeU16(p.data() + kCalibHeightOffset, 0); }},
        {"ceiling 2", [](auto& p) { p[kCalibCeilingOffset] = 2; }},
        {"rear 255", [](auto& p) { p[kCalibRearOffset] = 255; }},
        {"offset count -1", [](auto& p) { writeI32(p.data() + kCalibOffsetCountOffset, -1); }},
        {"offset count 26", [](auto& p) { writeI32(p.data() + kCalibOffsetCountOffset, 26); }},
        {"NaN offset", [](auto& p) { writeF32(p.data() + kCalibOffsetsOffset + 8 * 2 + 4, NAN); }},
    };
    const std::vector<unsigned char> good = payloadOf(tuningArgs());
    StoredCalibration kept;
    // The unedited payload has to parse, or the refusals below would prove nothing about the
    // edits.
    ASSERT_TRUE(StoredCalibration::parse(good, &kept));
    for (const Case& c : cases) {
        std::vector<unsigned char> payload = good;
        c.edit(payload);
        // Starts from the good values, so that a refused parse that had already stored parameters
        // would show, for instance with the zeroed projection.
        StoredCalibration out = kept;
        EXPECT_FALSE(StoredCalibration::parse(payload, &out)) << c.name;
        EXPECT_EQ(out.params, kept.params) << c.name << ": untouched";
    }
    // Beyond the count the pairs are not read, whatever they hold.
    std::vector<unsigned char> payload = good;
    // Pair 3 is the first beyond the count; the NaN refused in pair 2 is accepted here.
    writeF32(payload.data() + kCalibOffsetsOffset + 8 * 3, NAN);
    EXPECT_TRUE(StoredCalibration::parse(payload, &kept));
}

TEST(StoredCalibration, WritesThePointOffsetRecordWhereTheLinkReadsIt)
{
    StoredCalibration c;
    ASSERT_TRUE(StoredCalibration::parse(payloadOf(tuningArgs()), &c));
    std::array<unsigned char, kEepromSize> eeprom;
    // A filler other than 0 tells bytes written as 0, such as rear and the unused pairs, from
    // bytes never written.
    eeprom.fill(0xEE);
    c.writeEepromRecord(eeprom);
    EXPECT_EQ(readI32(eeprom.data() + kEepromOffsetCountOffset), 3);
    EXPECT_EQ(0, std::memcmp(eeprom.data() + kEepromOffsetsOffset, kOffsets, sizeof kOffsets));
    for (int i = 3 * 8; i < 8 * kMaxPointOffsets; ++i)
        ASSERT_EQ(eeprom[static_cast<size_t>(kEepromOffsetsOffset + i)], 0) << "pairs beyond the count are 0";
    EXPECT_EQ(readU16(eeprom.data() + kEepromWidthOffset), 1920);
    EXPECT_EQ(readU16(eeprom.data() + kEepromHeightOffset), 1080);
    EXPECT_EQ(eeprom[kEepromCeilingOffset], 1);
    EXPECT_EQ(eeprom[kEepromRearOffset], 0);
    EXPECT_EQ(eeprom[kEepromLensOffset], 3);
    EXPECT_EQ(eeprom[kEepromEnvironmentOffset], 0);
    EXPECT_EQ(eeprom[0], 0xEE) << "bytes outside the record stay";
    EXPECT_EQ(eeprom[326], 0xEE);
}
