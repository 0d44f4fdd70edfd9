#pragma once

// The older module's side of the wire format, where it differs from ModuleProtocol.h (whose
// framing, codes and reports it shares): the linear image layout, its own payloads and the mark
// orders of its pattern-centre messages. Pure data and pure functions, shared by the older link,
// the simulated older module and the tests; any thread.

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace OlderProtocol {

// Images are laid out report after report, 496 bytes each: a capture of 921,600 bytes takes
// reports 0 to 1858 (the last carries 32 bytes), a live frame of 230,400 bytes reports 0 to 464.
constexpr ModuleProtocol::ImageLayout kLayout = ModuleProtocol::ImageLayout::Linear;
constexpr int kCaptureReports = 1859;
constexpr int kLiveReports = 465;
// Longest run of capture reports one CMD_AC_SENDIMG_PART asks for again.
constexpr int kMaxRunLength = 233;
// Image kinds of CMD_AC_SENDIMG: the pattern image (white minus pattern) and the screen image.
constexpr int kImageKindPattern = 1;
constexpr int kImageKindScreen = 2;

// DAT_OPTION: ceiling, rear, finger.
constexpr int kOptionLength = 3;

// CMD_AC_BLACK_START: an int32 resolution (1 XGA, 2 WXGA, 3 FHD), or no payload for any other.
constexpr int kBlackStartLength = 4;
// The payload of CMD_AC_BLACK_START for a resolution into out; returns its length (4 or 0).
int blackStartPayload(eResolution resolution, unsigned char (&out)[kBlackStartLength]);

// CMD_SET_CALIB_PARAMETER: 13 f64 parameters at 0, uint16 width at 104, uint16 height at 106,
// uint8 ceiling at 108, uint8 rear at 109 (the newer payload's first 110 bytes).
constexpr int kCalibPayloadSize = 110;
std::array<unsigned char, kCalibPayloadSize> calibParameterPayload(const double* params, int ceiling, int rear,
                                                                   int width, int height);

// Marks of the auto and the manual layout by device type: type 1 20 and 25, type 2 16 and 16,
// any other type none.
struct MarkCounts {
    int autoMarks = 0;
    int manualMarks = 0;
};
MarkCounts markCounts(eDeviceType type);

// One mark position as the calibration window drew it, window pixels.
struct MarkPosition {
    float x = 0.0f;
    float y = 0.0f;
};
// CMD_AC_PATTERN_CENTER and CMD_MC_PATTERN_CENTER: (f32 x, f32 y) per position, then uint16
// window width, uint16 height, uint8 ceiling, uint8 rear.
constexpr int kPatternCenterTail = 6;
constexpr int patternCenterLength(int positions)
{
    return positions * 8 + kPatternCenterTail;
}
std::vector<unsigned char> patternCenterPayload(const std::vector<MarkPosition>& positions, int width, int height,
                                                int ceiling, int rear);

// The module's order of the manual marks: position k of CMD_MC_PATTERN_CENTER holds mark
// order[k], the grid read column by column where the window numbers it row by row (type 1:
// 0, 5, 10, ...; type 2: 0, 4, 8, ...). Empty for any other type.
std::vector<int> manualMarkOrder(eDeviceType type);

// Camera registers of a brightness step: gain high and low, exposure bits 16-23, 8-15, 0-7.
constexpr unsigned short kRegGainHigh = 0x3508;
constexpr unsigned short kRegGainLow = 0x3509;
constexpr unsigned short kRegExposureHigh = 0x3500;
constexpr unsigned short kRegExposureMiddle = 0x3501;
constexpr unsigned short kRegExposureLow = 0x3502;
// The five register writes of a brightness step, in the order they are sent.
std::array<iic_packet, 5> brightnessWrites(unsigned short gain, unsigned int exposure);

}  // namespace OlderProtocol
