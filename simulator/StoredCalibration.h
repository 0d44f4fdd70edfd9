#pragma once

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "simulator/CameraModel.h"

#include <opencv2/core/types.hpp>

#include <array>
#include <vector>

namespace simulator {

// The calibration a CMD_SET_CALIB_PARAMETER payload carries, as the newer module keeps it: the
// 13-parameter camera-to-window model, the window and mounting it was made for, the lens, the
// point offsets and the tracking block with its two camera-row thresholds. A value type.
struct StoredCalibration {
    CameraModel::Params params{};
    int windowWidth = 0;  // pixels, 1 to 65535
    int windowHeight = 0;
    int ceiling = 0;                                                      // 0 or 1
    int rear = 0;                                                         // 0 or 1
    int lens = 0;                                                         // eLens as sent (any byte)
    int environment = 0;                                                  // as sent (any byte)
    int offsetCount = 0;                                                  // 0 to 25
    std::array<cv::Point2f, ModuleProtocol::kMaxPointOffsets> offsets{};  // the first offsetCount are sent, rest 0
    std::array<unsigned char, ModuleProtocol::kTrackingBlockSize> trackingBlock{};
    // The thresholds are in the block for lenses 1 to 3 when the block is included. Each is read
    // as the 16-bit value of its two bytes: the host's -1 (FF 00) reads as row 255.
    bool hasYThresholds = false;
    int yThreshold1 = 0;
    int yThreshold2 = 0;

    // Reads a payload. False, with *out untouched, when it is malformed: not 370 bytes, a
    // parameter that is not finite, a projective part that maps nothing (singular), a window
    // side of 0, a mounting byte other than 0 or 1, an offset count outside 0 to 25, or an offset
    // within the count that is not finite. Pure; any thread.
    static bool parse(const std::vector<unsigned char>& payload, StoredCalibration* out);

    // The 13 f64 parameters at the start of a calibration payload (both modules' payloads begin
    // with them). False, with *params untouched, when one is not finite or the projective part
    // maps nothing (singular). payload holds at least 104 bytes. Pure; any thread.
    static bool parseParameters(const unsigned char* payload, CameraModel::Params* params);

    // The camera-to-window model of the parameters.
    CameraModel model() const { return CameraModel(params); }

    // Writes the point-offset record into a DAT_EEPROM image where the link reads it back: count,
    // offsets (the pairs beyond the count 0), window size, ceiling, rear, lens and environment
    // byte. The other bytes of the image stay as they are.
    void writeEepromRecord(std::array<unsigned char, ModuleProtocol::kEepromSize>& eeprom) const;
};

}  // namespace simulator
