/*
 * Turns a calibration payload into a checked value and writes part of that value into an EEPROM
 * image. parse() reads the fixed payload offsets in one pass, with parseParameters() handling the
 * leading model parameters, and gives up at the first bad field. writeEepromRecord() does no
 * checks of its own and relies on the ranges that parse() has established.
 */
#include "simulator/StoredCalibration.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace simulator {

using namespace ModuleProtocol;

namespace {

// Offsets of the two thresholds in the payload (two bytes each) and of the first block byte,
// which is 01 whenever the block is included.
constexpr int kThreshold1Offset = 359;
constexpr int kThreshold2Offset = 362;
// A projective part whose determinant is this small maps the window plane onto a line.
constexpr double kSingularDeterminant = 1e-12;

// The word at p is the low half of the double and the one at p + 4 the high half; memcpy carries
// the bits over without breaking the aliasing rules.
double readF64(const unsigned char* p)
{
    const std::uint64_t bits = readU32(p) | static_cast<std::uint64_t>(readU32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float readF32(const unsigned char* p)
{
    const std::uint32_t bits = readU32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool singular(const CameraModel::Params& p)
{
    // The determinant of the 3 x 3 matrix with rows p[0..2], p[3..5] and p[6], p[7], 1. With p[0]
    // = p[4] = 1 and the rest 0 it is 1.
    const double det = p[0] * (p[4] - p[5] * p[7]) - p[1] * (p[3] - p[5] * p[6]) + p[2] * (p[3] * p[7] - p[4] * p[6]);
    // Negated so that a NaN, possible when huge finite parameters overflow, also counts as
    // singular.
    return !(std::abs(det) > kSingularDeterminant);
}

}  // namespace

bool StoredCalibration::parseParameters(const unsigned char* payload, CameraModel::Params* params)
{
    CameraModel::Params parsed{};
    for (int i = 0; i < kCalibParamCount; ++i) {
        parsed[static_cast<size_t>(i)] = readF64(payload + 8 * i);
        if (!std::isfinite(parsed[static_cast<size_t>(i)]))
            return false;
    }
    if (singular(parsed))
        return false;
    *params = parsed;
    return true;
}

bool StoredCalibration::parse(const std::vector<unsigned char>& payload, StoredCalibration* out)
{
    // The exact size is what allows the reads at fixed offsets below without further bounds
    // checks.
    if (payload.size() != static_cast<size_t>(kCalibPayloadSize))
        return false;
    const unsigned char* p = payload.data();
    StoredCalibration c;
    if (!parseParameters(p, &c.params))
        return false;
    c.windowWidth = readU16(p + kCalibWidthOffset);
    c.windowHeight = readU16(p + kCalibHeightOffset);
    c.ceiling = p[kCalibCeilingOffset];
    c.rear = p[kCalibRearOffset];
    c.lens = p[kCalibLensOffset];
    c.environment = p[kCalibEnvironmentOffset];
    c.offsetCount = readI32(p + kCalibOffsetCountOffset);
    // The count must be in range before the loop uses it to index both the payload and the array.
    if (c.windowWidth == 0 || c.windowHeight == 0 || c.ceiling > 1 || c.rear > 1 || c.offsetCount < 0
        || c.offsetCount > kMaxPointOffsets)
        return false;
    for (int i = 0; i < c.offsetCount; ++i) {
        const cv::Point2f offset(readF32(p + kCalibOffsetsOffset + 8 * i),
                                 readF32(p + kCalibOffsetsOffset + 8 * i + 4));
        if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
            return false;
        c.offsets[static_cast<size_t>(i)] = offset;
    }
    std::memcpy(c.trackingBlock.data(), p + kTrackingBlockOffset, c.trackingBlock.size());
    // Otherwise both thresholds keep their default of 0.
    c.hasYThresholds = c.lens >= LENS_1 && c.lens <= LENS_3 && c.trackingBlock[0] != 0;
    if (c.hasYThresholds) {
        c.yThreshold1 = readU16(p + kThreshold1Offset);
        c.yThreshold2 = readU16(p + kThreshold2Offset);
    }
    *out = c;
    return true;
}

void StoredCalibration::writeEepromRecord(std::array<unsigned char, kEepromSize>& eeprom) const
{
    unsigned char* e = eeprom.data();
    writeI32(e + kEepromOffsetCountOffset, offsetCount);
    // Clears all 25 pairs, 200 bytes, so none of a longer earlier record survives a shorter one.
    std::memset(e + kEepromOffsetsOffset, 0, 8 * kMaxPointOffsets);
    for (int i = 0; i < offsetCount; ++i) {
        writeF32(e + kEepromOffsetsOffset + 8 * i, offsets[static_cast<size_t>(i)].x);
        writeF32(e + kEepromOffsetsOffset + 8 * i + 4, offsets[static_cast<size_t>(i)].y);
    }
    writeU16(e + kEepromWidthOffset, static_cast<std::uint16_t>(windowWidth));
    writeU16(e + kEepromHeightOffset, static_cast<std::uint16_t>(windowHeight));
    e[kEepromCeilingOffset] = static_cast<unsigned char>(ceiling);
    e[kEepromRearOffset] = static_cast<unsigned char>(rear);
    e[kEepromLensOffset] = static_cast<unsigned char>(lens);
    e[kEepromEnvironmentOffset] = static_cast<unsigned char>(environment);
}

}  // namespace simulator
