#pragma once

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "simulator/CameraModel.h"
#include "simulator/ExchangeContext.h"
#include "simulator/ModuleSurroundings.h"
#include "simulator/SimulatedPen.h"

#include <opencv2/core/types.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace simulator {

class TouchOutput;

// CMD_SET_FIX_COORD_RATIO as last received.
struct FixCoordRatio {
    bool received = false;
    int mode = 0;  // 0 none, 1 x, 2 y
    double ratio = 0.0;
};

// The manual stage as the module records it, by mark index.
struct ManualStage {
    bool active = false;  // from CMD_MC_START to CMD_MC_END or CMD_MC_CANCEL
    int mark = -1;        // asked for by the last CMD_MC_PATTERN_START; -1 before the first
    std::array<bool, ModuleProtocol::kMaxPointOffsets> recorded{};
    // The camera pixel the module saw the pen at (DAT_MC_INPUT_POINT), and where the pen pressed
    // the screen, in its pixels; (0, 0) for a mark not recorded.
    std::array<cv::Point2f, ModuleProtocol::kMaxPointOffsets> camera{};
    std::array<cv::Point2d, ModuleProtocol::kMaxPointOffsets> pressedAt{};
};

// The newer module's side of calibration:
// - CMD_SET_CALIB_PARAMETER: checked (a malformed payload is refused with RES_NAK and nothing
//   kept), kept, its point-offset record written into the EEPROM record, answered with
//   RES_AC_READY_END;
// - CMD_SEND_COORD(1, x, y): a test touch at (x, y) of the touch space; CMD_SET_FIX_COORD_RATIO
//   kept (not applied to touches);
// - the manual stage with the user holding the pen: CMD_MC_START, CMD_MC_PATTERN_START(k) (the
//   pen presses the marker; the module records the camera pixel that sees the press as point k,
//   sends RES_MC_PATTERN_DONE, and RES_MC_PATTERN_END(k) when the pen lifts),
//   CMD_MC_GET_INPUT_POINT, CMD_MC_END and CMD_MC_CANCEL;
// - tracking: a pen pressed on the screen, while the module tracks and holds a calibration, is
//   reported as a touch where the calibration maps the camera pixel that sees it.
// Where the pen is seen comes from the camera's ground truth for the screen's size, which the
// module knows from the calibration's window size or from what the pen looked at.
// Worker thread with the module's state lock held, unless a function says otherwise.
class CalibrationExchanges {
public:
    CalibrationExchanges(ExchangeContext& module, const ModuleSurroundings& surroundings);
    ~CalibrationExchanges();
    CalibrationExchanges(const CalibrationExchanges&) = delete;
    CalibrationExchanges& operator=(const CalibrationExchanges&) = delete;

    // The commands handle() takes.
    static bool handles(std::uint32_t code);
    // One host command of session; a code it does not take is ignored.
    void handle(long session, std::uint32_t code, const std::vector<unsigned char>& payload);

    // The pen pressed at a point of the screen, in pixels of the screen (the calibration window).
    // Reported as a touch only when it maps to the touch space.
    void pressPen(cv::Point2d point);
    // The module is gone: the user stops pressing marks. Any thread.
    void unplugged();
    // A new power-up: no manual stage, no mark asked for.
    void poweredUp();

    // The user's way with the pen. Any thread.
    void setPenSettings(const PenSettings& settings);
    PenSettings penSettings() const;

    // The camera's ground truth for the screen as far as the module knows its size (the size is
    // that window's). False when the camera has no model, or follows the screen and the size is
    // not known yet.
    bool groundTruth(CameraModel* model, cv::Size* window) const;

private:
    void storeCalibration(long session, const std::vector<unsigned char>& payload);
    void sendCoord(long session, const std::vector<unsigned char>& payload);
    void setFixCoordRatio(long session, const std::vector<unsigned char>& payload);
    void askForMark(long session, const std::vector<unsigned char>& payload);
    void sendInputPoints(long session);
    void endManualStage();
    // The pen's events, on the worker (their handlers hand them over from the pen's thread).
    void penPressed(const SimulatedPen::Press& press);
    void penLifted(long request);
    // The camera pixel that sees a point of a screen of this size; false when no pixel does.
    bool cameraPixelOf(cv::Point2d window, cv::Size screen, cv::Point2d* camera) const;

    ExchangeContext& m_module;
    const std::shared_ptr<TouchOutput> m_touches;
    cv::Size m_screen;  // the screen's size as far as known; empty before
    // The mark being asked for: its pen request (0: none, or done), and whether the pen pressed.
    long m_request = 0;
    long m_nextRequest = 1;
    bool m_requestPressed = false;
    // The session of the request, read by the pen's thread when it hands an event over.
    std::atomic<long> m_requestSession{0};
    std::unique_ptr<SimulatedPen> m_pen;  // last: its thread calls into the members above
};

}  // namespace simulator
