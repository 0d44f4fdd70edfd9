#pragma once

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "simulator/CameraModel.h"
#include "simulator/ExchangeContext.h"
#include "simulator/ManualExchanges.h"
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

// The newer module's side of calibration:
// - CMD_SET_CALIB_PARAMETER: checked (a malformed payload is refused with RES_NAK and nothing
//   kept), kept, its point-offset record written into the EEPROM record, answered with
//   RES_AC_READY_END;
// - CMD_SEND_COORD(1, x, y): a test touch at (x, y) of the touch space; CMD_SET_FIX_COORD_RATIO
//   kept (not applied to touches);
// - the manual stage with the user holding the pen (ManualExchanges);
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

    ExchangeContext& m_module;
    const std::shared_ptr<TouchOutput> m_touches;
    cv::Size m_screen;  // the screen's size as far as known; empty before
    ManualExchanges m_manual;  // last: its pen's thread calls into the members above
};

}  // namespace simulator
