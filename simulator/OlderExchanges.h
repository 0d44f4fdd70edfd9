#pragma once

#include "simulator/CameraModel.h"
#include "simulator/ExchangeContext.h"
#include "simulator/ManualExchanges.h"
#include "simulator/ModuleSurroundings.h"
#include "simulator/ResultImages.h"

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace simulator {

struct ModuleSettings;

// The check of the mark positions a CMD_AC_PATTERN_CENTER or CMD_MC_PATTERN_CENTER carried.
struct PatternCentreCheck {
    int width = 0;  // the window the positions are in, pixels
    int height = 0;
    int ceiling = 0;
    int rear = 0;
    std::vector<cv::Point2d> positions;  // by mark, as the module reads them (un-transposed)
    // By mark: where the module found that mark on the screen (the disc its camera saw, or the
    // pen's press), and how far the position lies from it; a mark found nowhere has error -1.
    std::vector<cv::Point2d> found;
    std::vector<double> errors;
    int result = 0;  // RES_AC_RESULT / RES_MC_RESULT: 1 all within the tolerance, else 0
};

// CMD_SET_CALIB_PARAMETER as the older module keeps it.
struct OlderParameters {
    CameraModel::Params params{};
    int width = 0;
    int height = 0;
    int ceiling = 0;
    int rear = 0;
};

// The older module's calibration side as the host's commands have left it.
struct OlderCalibrationState {
    int resolution = 0;            // eResolution of the last CMD_AC_BLACK_START; 0 without one
    bool resultImagesReady = false;  // CMD_AC_RESULT_GENERATE has prepared images 1 and 2
    std::optional<PatternCentreCheck> autoCheck;
    std::optional<PatternCentreCheck> manualCheck;
    std::optional<OlderParameters> parameters;
};

// What the older module's firmware version says: major 30 is device type 2, anything else
// type 1; type 2 with a minor number above 5 leaves the auto calibration to the host.
eDeviceType olderDeviceType(const ModuleSettings& settings);
bool olderModuleComputes(const ModuleSettings& settings);

// The older module's own exchanges, beside the framing, opening and live view it shares with the
// newer module:
// - camera registers: gain (0x3508, 0x3509) and exposure (0x3500 to 0x3502), their product
//   the brightness, the alignment view's step 5 neutral;
// - auto calibration: black (with the resolution), white and pattern exposures and their end
//   reports; CMD_AC_PATTERN_CENTER: the positions checked against the discs its camera sees on
//   the screen (the camera's ground truth maps them to window pixels), within 2 px, answered by
//   RES_AC_RESULT with 1 or 0 (always 0 from a firmware that leaves the work to the host);
//   CMD_AC_RESULT_GENERATE: images 1 and 2 (ResultImages) from the three captures, answered by
//   RES_AC_RESULT_GENERATE_END; CMD_AC_SENDIMG(1 or 2) and CMD_AC_SENDIMG_PART: those images in
//   the linear layout; CMD_SET_CALIB_PARAMETER (110 bytes): checked, kept, answered by
//   RES_AC_READY_END;
// - manual calibration with the user holding the pen (ManualExchanges); CMD_MC_PATTERN_CENTER:
//   the positions, un-transposed, checked against where the pen pressed each mark, answered by
//   RES_MC_RESULT with 1 or 0.
// A malformed payload is refused with RES_NAK and changes nothing. Worker thread with the
// module's state lock held, unless a function says otherwise.
class OlderExchanges {
public:
    // Tolerance of the auto check, window pixels.
    static constexpr double kAutoTolerancePx = 2.0;
    // Tolerance of the manual check: the same, plus four times the spread of the user's presses.
    static constexpr double kManualTolerancePx = 2.0;
    static constexpr double kManualToleranceSpreads = 4.0;
    // Gain and exposure codes at which the camera renders at its neutral gain: the alignment
    // view's start-up step 5.
    static constexpr unsigned kNeutralGainCode = 948;
    static constexpr unsigned kNeutralExposureCode = 98304;

    OlderExchanges(ExchangeContext& module, const ModuleSurroundings& surroundings);

    static bool handles(std::uint32_t code);
    void handle(long session, std::uint32_t code, const std::vector<unsigned char>& payload);

    // The module is gone. Any thread.
    void unplugged();
    // A new power-up: neutral registers, no images, no manual stage.
    void poweredUp();
    void setPenSettings(const PenSettings& settings);

    // The camera's ground truth for the screen as far as the module knows its size.
    bool groundTruth(CameraModel* model, cv::Size* window) const;
    // A copy of image 1 or 2 as the module sends it (all 0 before CMD_AC_RESULT_GENERATE); empty
    // for another kind.
    cv::Mat resultImageCopy(int kind) const;

private:
    void writeRegister(const std::vector<unsigned char>& payload);
    void startBlack(long session, const std::vector<unsigned char>& payload);
    void generateImages(long session);
    void sendImage(long session, const std::vector<unsigned char>& payload);
    void sendImageRun(long session, const std::vector<unsigned char>& payload);
    void checkAutoPositions(long session, const std::vector<unsigned char>& payload);
    void storeParameters(long session, const std::vector<unsigned char>& payload);
    void checkManualPositions(long session, const std::vector<unsigned char>& payload);
    // The positions, window and mounting of a pattern-centre payload of `count` positions, in
    // mark order through `order` (position k is mark order[k]); false when malformed.
    static bool readPositions(const std::vector<unsigned char>& payload, const std::vector<int>& order,
                              PatternCentreCheck* check);
    // Image 1 or 2; null for another kind.
    const cv::Mat* resultImage(int kind) const;

    ExchangeContext& m_module;
    cv::Size m_screen;  // the screen's size as far as known; empty before
    ResultImages m_images;
    ManualExchanges m_manual;  // last: its pen's thread calls into the members above
};

}  // namespace simulator
