/*
 * Builds the payloads and register writes that differ for the older module, using the byte helpers
 * and field offsets of ModuleProtocol. The functions return payload bytes without report framing
 * and keep no state. Several constants exist in both namespaces under one name; inside
 * OlderProtocol the local one hides the imported one, so kCalibPayloadSize is 110 here and not
 * 370.
 */
#include "T3SetupCtrl/link/OlderProtocol.h"

#include <utility>

using namespace ModuleProtocol;

// The qualification is needed at this scope, where the plain name would find the 1920 of
// ModuleProtocol.
static_assert(OlderProtocol::kCaptureReports == 1859 && (OlderProtocol::kCaptureReports - 1) * kImageMaxData + 32
                                                            == kCaptureBytes,
              "a capture is 1859 reports, the last of 32 bytes");
// 464 full reports hold 230,144 bytes, so the last one carries the remaining 256.
static_assert(OlderProtocol::kLiveReports * kImageMaxData >= kLiveFrameBytes
                  && (OlderProtocol::kLiveReports - 1) * kImageMaxData < kLiveFrameBytes,
              "a live frame is 465 reports");

namespace OlderProtocol {

int blackStartPayload(eResolution resolution, unsigned char (&out)[kBlackStartLength])
{
    // The range test relies on the accepted resolutions being consecutive. On a return of 0 out is
    // left as it was, so the returned length decides whether it may be sent.
    if (resolution < RESOLUTION_XGA || resolution > RESOLUTION_FHD)
        return 0;
    writeI32(out, resolution);
    return kBlackStartLength;
}

std::array<unsigned char, kCalibPayloadSize> calibParameterPayload(const double* params, int ceiling, int rear,
                                                                   int width, int height)
{
    // A null params leaves the first 104 bytes zero; the fields after them are still filled.
    std::array<unsigned char, kCalibPayloadSize> payload{};
    unsigned char* p = payload.data();
    if (params != nullptr) {
        for (int i = 0; i < kCalibParamCount; ++i)
            writeF64(p + 8 * i, params[i]);
    }
    writeU16(p + kCalibWidthOffset, static_cast<std::uint16_t>(width));
    writeU16(p + kCalibHeightOffset, static_cast<std::uint16_t>(height));
    p[kCalibCeilingOffset] = static_cast<unsigned char>(ceiling);
    p[kCalibRearOffset] = static_cast<unsigned char>(rear);
    return payload;
}

MarkCounts markCounts(eDeviceType type)
{
    switch (type) {
    case DEVICE_TYPE_1:
        return {20, 25};
    case DEVICE_TYPE_2:
        return {16, 16};
    default:
        return {};
    }
}

std::vector<unsigned char> patternCenterPayload(const std::vector<MarkPosition>& positions, int width, int height,
                                                int ceiling, int rear)
{
    // The size is fixed up front and the loop writes through a bare pointer, so the 8 bytes per
    // position must match patternCenterLength. 25 positions need 206 bytes; above 62 the payload
    // would exceed the 504 that buildCommandReport accepts.
    std::vector<unsigned char> payload(static_cast<size_t>(patternCenterLength(static_cast<int>(positions.size()))));
    unsigned char* p = payload.data();
    for (const MarkPosition& position : positions) {
        writeF32(p, position.x);
        writeF32(p + 4, position.y);
        p += 8;
    }
    // p now stands just past the last position, or at the start when there are none. Positions are
    // written in the order given; manualMarkOrder is not applied here.
    writeU16(p, static_cast<std::uint16_t>(width));
    writeU16(p + 2, static_cast<std::uint16_t>(height));
    p[4] = static_cast<unsigned char>(ceiling);
    p[5] = static_cast<unsigned char>(rear);
    return payload;
}

std::vector<int> manualMarkOrder(eDeviceType type)
{
    const int side = type == DEVICE_TYPE_1 ? 5 : type == DEVICE_TYPE_2 ? 4 : 0;
    std::vector<int> order;
    // Swaps row and column: with side 5, k = 7 is column 1, row 2 and gives 2 * 5 + 1 = 11.
    // Applying the order twice restores the original numbering. For other types side is 0 and the
    // loop never runs, so nothing is divided by zero.
    for (int k = 0; k < side * side; ++k)
        order.push_back((k % side) * side + k / side);
    return order;
}

std::array<iic_packet, 5> brightnessWrites(unsigned short gain, unsigned int exposure)
{
    // Array order is send order. The gain registers are this namespace's own, and exposure bits
    // 24-31 are dropped: 0x012345 goes out as 01, 23, 45.
    const std::pair<unsigned short, unsigned char> entries[5] = {
        {kRegGainHigh, static_cast<unsigned char>(gain >> 8)},
        {kRegGainLow, static_cast<unsigned char>(gain & 0xFF)},
        {kRegExposureHigh, static_cast<unsigned char>((exposure >> 16) & 0xFF)},
        {kRegExposureMiddle, static_cast<unsigned char>((exposure >> 8) & 0xFF)},
        {kRegExposureLow, static_cast<unsigned char>(exposure & 0xFF)},
    };
    std::array<iic_packet, 5> writes{};
    for (size_t i = 0; i < writes.size(); ++i) {
        writes[i].address = entries[i].first;
        writes[i].value = entries[i].second;
    }
    return writes;
}

}  // namespace OlderProtocol
