#pragma once

// The wire format of the module: message codes, report framing, image layouts and the payloads
// of the newer module that the host builds (the older module's own payloads are in
// T3SetupCtrl/link/OlderProtocol.h). Pure data and pure functions, shared by both module links,
// the simulated modules and the tests. Every function here may be called from any thread.

#include "T3SetupCtrl/link/T3Types.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// Message codes. CMD_ host command, DAT_ data, RES_ module result. 0x1007 and 0x1111 carry no
// name: the host never sends them and drops them on input.
enum command : std::uint32_t {
    CMD_SENDVERSION = 0x1003,
    DAT_VERSION = 0x1004,
    CMD_IIC_RD = 0x1005,
    CMD_IIC_WR = 0x1006,
    DAT_IMAGE = 0x1008,
    DAT_IMGEND = 0x1009,
    CMD_SENDPOS = 0x100A,
    DAT_TC_PACKET = 0x100B,
    RES_ACK = 0x100C,
    RES_NAK = 0x100D,
    CMD_AC_BLACK_START = 0x1010,
    CMD_AC_WHITE_START = 0x1011,
    CMD_AC_PATTERN_START = 0x1012,
    CMD_AC_SENDIMG = 0x1013,
    RES_AC_BLACK_END = 0x1014,
    RES_AC_WHITE_END = 0x1015,
    RES_AC_PATTERN_END = 0x1016,
    DAT_AC_IMAGE = 0x1017,
    DAT_AC_IMGEND = 0x1018,
    CMD_AC_PATTERN_CENTER = 0x1019,
    DAT_AC_PATTERN_CENTER = 0x101A,
    DAT_AC_CALIB_PARAMETER = 0x101B,
    RES_AC_RESULT = 0x1020,
    CMD_GLYFO_START = 0x1100,
    CMD_GLYFO_END = 0x1101,
    CMD_GLYFO_ALIVE = 0x1102,
    DAT_TC_CUSTOM_HID = 0x1103,
    CMD_MC_START = 0x1104,
    CMD_MC_END = 0x1105,
    CMD_MC_CANCEL = 0x1106,
    CMD_MC_PATTERN_START = 0x1107,
    RES_MC_PATTERN_DONE = 0x1108,
    RES_MC_PATTERN_END = 0x1109,
    CMD_MC_PATTERN_CENTER = 0x110A,
    RES_MC_RESULT = 0x110B,
    CMD_SENDFRAME = 0x110C,
    CMD_SET_MONO_BIN = 0x110D,
    CMD_SETUP_ALIVE = 0x110E,
    CMD_START_TRACKING = 0x110F,
    CMD_STOP_TRACKING = 0x1110,
    CMD_SET_FINGER_TOUCH_MODE = 0x1112,
    CMD_TC_DEBUG_SENDIMG = 0x1114,
    DAT_TC_IMAGE = 0x1115,
    DAT_TC_IMGEND = 0x1116,
    CMD_SET_TRANSFER_MODE = 0x1117,
    CMD_SEND_OPTION = 0x1118,
    DAT_OPTION = 0x1119,
    CMD_SET_SERIAL_NUMBER = 0x111A,
    CMD_CLEAR_EEPROM = 0x111B,
    CMD_GET_EEPROM = 0x111C,
    DAT_EEPROM = 0x111D,
    CMD_AC_RESULT_GENERATE = 0x111F,
    RES_AC_RESULT_GENERATE_END = 0x1120,
    CMD_AC_SENDIMG_PART = 0x1121,
    DAT_AC_IMAGE_PART = 0x1122,
    CMD_SET_CALIB_PARAMETER = 0x1123,
    RES_AC_READY_END = 0x1124,
    CMD_MC_GET_INPUT_POINT = 0x1125,
    DAT_MC_INPUT_POINT = 0x1126,
    CMD_SET_TRACKING_OPTION = 0x1127,
    CMD_SET_IMAGE_REVERSE = 0x1128,
    DAT_AC_IMAGE_PART_END = 0x1129,
    CMD_SET_FIX_COORD_RATIO = 0x112A,
    CMD_SEND_COORD = 0x112B,
};

// One camera register write waiting in the queue. Only address and value go on the wire, as the
// CMD_IIC_WR payload.
struct iic_packet {
    std::uint32_t code = CMD_IIC_WR;
    std::uint32_t length = 3;
    std::uint16_t address = 0;
    std::uint8_t value = 0;
};

// An image data report (DAT_IMAGE, DAT_AC_IMAGE, DAT_AC_IMAGE_PART) as it lies on the wire,
// little-endian. length counts the 8 bytes of sequence and total size plus the data bytes.
struct bulk_packet {
    std::uint32_t code;
    std::int32_t length;
    std::int32_t sequence;
    std::uint32_t totalSize;
    unsigned char data[496];
};

namespace ModuleProtocol {

// USB identity of the newer module and the usage pages of its two vendor interfaces. The older
// module has the same vendor id and interfaces under its own product id.
constexpr unsigned short kVendorId = 0x16D0;
constexpr unsigned short kProductId = 0x0F8C;
constexpr unsigned short kOlderProductId = 0x0DF0;
constexpr unsigned short kUsagePageCommand = 0xFF00;  // commands, answers, capture reports
constexpr unsigned short kUsagePageLive = 0xFF01;     // live-view frame reports only

// Framing: every report is 512 bytes without report number; the host writes a 0 report number
// in front, so 513 bytes go to hid_write.
constexpr int kReportSize = 512;
constexpr int kWriteSize = kReportSize + 1;
constexpr int kHeaderSize = 8;                           // uint32 code, uint32 payload length
constexpr int kMaxPayload = kReportSize - kHeaderSize;   // 504
constexpr int kCodeOffset = 0;
constexpr int kLengthOffset = 4;
constexpr int kPayloadOffset = 8;

// bulk_packet layout.
constexpr int kImageSequenceOffset = 8;
constexpr int kImageTotalSizeOffset = 12;
constexpr int kImageDataOffset = 16;
constexpr int kImageMaxData = kReportSize - kImageDataOffset;  // 496
constexpr int kImageMinLength = 8;                             // sequence and total size only
constexpr int kImageMaxLength = 8 + kImageMaxData;             // 504

// Image layout: 8-bit grey, row by row, in blocks of 24 reports; reports 0-22 of a block carry
// 496 bytes, report 23 the remaining 112.
constexpr int kReportsPerBlock = 24;
constexpr int kBlockBytes = 11520;
constexpr int kLiveWidth = 640;
constexpr int kLiveHeight = 360;
constexpr int kLiveFrameBytes = kLiveWidth * kLiveHeight;               // 230,400
constexpr int kLiveReports = kLiveFrameBytes / kBlockBytes * kReportsPerBlock;  // 480
constexpr int kCaptureWidth = 1280;
constexpr int kCaptureHeight = 720;
constexpr int kCaptureBytes = kCaptureWidth * kCaptureHeight;           // 921,600
constexpr int kCaptureBlocks = kCaptureBytes / kBlockBytes;             // 80
constexpr int kCaptureReports = kCaptureBlocks * kReportsPerBlock;      // 1920
// The frame buffer of the link holds four captures; one buffer serves live frames and captures.
constexpr int kFrameBufferBytes = 4 * kCaptureBytes;                    // 3,686,400

// Image kinds of CMD_AC_SENDIMG and CMD_AC_SENDIMG_PART.
constexpr int kImageKindBlack = 101;
constexpr int kImageKindWhite = 102;
constexpr int kImageKindPattern = 103;

// Fixed payload lengths the receive side tests.
constexpr int kOptionLength = 4;         // DAT_OPTION: ceiling, rear, finger, lens
constexpr int kInputPointLength = 200;   // DAT_MC_INPUT_POINT: 25 pairs of f32
constexpr int kEepromSize = 400;         // DAT_EEPROM payload, copied whatever the length says

// Point offsets: at most 25 (f32 x, f32 y) pairs.
constexpr int kMaxPointOffsets = 25;

// CMD_SET_CALIB_PARAMETER payload layout.
constexpr int kCalibPayloadSize = 370;
constexpr int kCalibParamCount = 13;
constexpr int kCalibWidthOffset = 104;
constexpr int kCalibHeightOffset = 106;
constexpr int kCalibCeilingOffset = 108;
constexpr int kCalibRearOffset = 109;
constexpr int kCalibLensOffset = 110;
constexpr int kCalibEnvironmentOffset = 111;
constexpr int kCalibOffsetCountOffset = 112;
constexpr int kCalibOffsetsOffset = 116;
constexpr int kTrackingBlockOffset = 316;
constexpr int kTrackingBlockSize = 54;

// EepromImage layout, as far as the host reads it.
constexpr int kEepromOffsetCountOffset = 116;
constexpr int kEepromOffsetsOffset = 120;
constexpr int kEepromWidthOffset = 320;
constexpr int kEepromHeightOffset = 322;
constexpr int kEepromCeilingOffset = 324;
constexpr int kEepromRearOffset = 325;
constexpr int kEepromLensOffset = 327;
constexpr int kEepromEnvironmentOffset = 329;

// Camera registers written for a brightness step: group hold, gain high, gain low, release.
constexpr unsigned short kRegGroupHold = 0x3008;
constexpr unsigned char kGroupHoldStart = 0x42;
constexpr unsigned char kGroupHoldEnd = 0x02;
constexpr unsigned short kRegGainHigh = 0x350A;
constexpr unsigned short kRegGainLow = 0x350B;

// Little-endian field access on report bytes.
std::uint16_t readU16(const unsigned char* p);
std::uint32_t readU32(const unsigned char* p);
std::int32_t readI32(const unsigned char* p);
float readF32(const unsigned char* p);
void writeU16(unsigned char* p, std::uint16_t v);
void writeU32(unsigned char* p, std::uint32_t v);
void writeI32(unsigned char* p, std::int32_t v);
void writeF32(unsigned char* p, float v);
void writeF64(unsigned char* p, double v);

// The 513-byte output buffer of one command: report number 0, code, payload length, payload,
// zeros after it. length <= 0 sends no payload. Returns false (out untouched) when length is
// above kMaxPayload or the payload is null with a positive length.
bool buildCommandReport(std::uint32_t code, const unsigned char* payload, long length,
                        unsigned char (&out)[kWriteSize]);

// Everything the CMD_SET_CALIB_PARAMETER payload is built from.
struct CalibParameterArgs {
    const double* params = nullptr;  // kCalibParamCount values in CalibParams order
    int ceiling = 0;
    int rear = 0;
    int width = 0;
    int height = 0;
    eLens lens = LENS_NONE;
    int environment = 0;
    bool withOffsets = false;
    int offsetCount = 0;               // clamped to 0..kMaxPointOffsets
    const float* offsets = nullptr;    // offsetCount (x, y) pairs
    bool withTracking = false;
    int yThreshold1 = -1;
    int yThreshold2 = -1;
    int firmware = 0;                  // firmware number kept by the controller
};

// The 370-byte CMD_SET_CALIB_PARAMETER payload. A null params pointer sends zero parameters; a
// null offsets pointer sends no offsets.
std::array<unsigned char, kCalibPayloadSize> buildCalibParameterPayload(const CalibParameterArgs& args);

// The 54-byte tracking block for lens and firmware number, with the two camera-row thresholds.
std::array<unsigned char, kTrackingBlockSize> buildTrackingBlock(eLens lens, int firmware, int yThreshold1,
                                                                 int yThreshold2);

// Black level byte of CMD_AC_BLACK_START for lens and firmware number.
unsigned char blackLevel(eLens lens, int firmware);

// Firmware text of DAT_VERSION: major in decimal, a point, minor in at least two digits.
QString versionText(unsigned char major, unsigned char minor);

// How the reports of an image are laid out: the newer module's blocks of 24 reports, each block
// 11,520 bytes; or the older module's reports one after another, 496 bytes each.
enum class ImageLayout { Blocked, Linear };

// Byte offset in the image of the data of the report with sequence number sequence (>= 0).
long imagePlacementOffset(int sequence, ImageLayout layout = ImageLayout::Blocked);

// Whether an image data report with this length field and sequence number may be placed into an
// image of imageBytes bytes made of reportCount reports: length within 8..504, sequence within
// 0..reportCount-1 and the data within the image. Reports that fail are dropped.
bool imageReportFits(std::int32_t length, std::int32_t sequence, int reportCount, long imageBytes,
                     ImageLayout layout = ImageLayout::Blocked);

// The data bytes that report `sequence` of a whole image of imageBytes bytes carries: 496, less
// for the last report of a block or of the image; 0 or less when the report lies beyond the image.
long imageReportDataBytes(int sequence, long imageBytes, ImageLayout layout = ImageLayout::Blocked);
// The number of reports of a whole image of imageBytes bytes.
int imageReportCount(long imageBytes, ImageLayout layout = ImageLayout::Blocked);

// The four register writes of a brightness step for a camera gain, in the order they are sent.
std::array<iic_packet, 4> brightnessWrites(unsigned short gain);

} // namespace ModuleProtocol
