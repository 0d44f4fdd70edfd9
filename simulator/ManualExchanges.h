#pragma once

#include "T3SetupCtrl/link/ModuleProtocol.h"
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

class ModuleImageSource;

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

// The manual stage of both modules, with the user holding the pen: CMD_MC_START,
// CMD_MC_PATTERN_START(k) (the pen presses the marker; the module records the camera pixel that
// sees the press as point k, sends RES_MC_PATTERN_DONE, and RES_MC_PATTERN_END(k) when the pen
// lifts), CMD_MC_GET_INPUT_POINT, CMD_MC_END and CMD_MC_CANCEL. The stage lives in the module's
// state (ModuleState::manual). Worker thread with the module's state lock held, unless a function
// says otherwise.
class ManualExchanges {
public:
    // screen is the module's knowledge of the screen's size, which each press updates; it
    // outlives this object.
    ManualExchanges(ExchangeContext& module, const ModuleSurroundings& surroundings, cv::Size& screen);
    ~ManualExchanges();
    ManualExchanges(const ManualExchanges&) = delete;
    ManualExchanges& operator=(const ManualExchanges&) = delete;

    // The commands handle() takes.
    static bool handles(std::uint32_t code);
    // One host command of session; a code it does not take is ignored.
    void handle(long session, std::uint32_t code, const std::vector<unsigned char>& payload);

    // The module is gone: the user stops pressing marks. Any thread.
    void unplugged();
    // A new power-up: no mark asked for.
    void poweredUp();
    // The user's way with the pen. Any thread.
    void setPenSettings(const PenSettings& settings);
    PenSettings penSettings() const;

private:
    void askForMark(long session, const std::vector<unsigned char>& payload);
    void sendInputPoints(long session);
    void endManualStage();
    // The pen's events, on the worker (their handlers hand them over from the pen's thread).
    void penPressed(const SimulatedPen::Press& press);
    void penLifted(long request);

    ExchangeContext& m_module;
    cv::Size& m_screen;
    // The mark being asked for: its pen request (0: none, or done), and whether the pen pressed.
    long m_request = 0;
    long m_nextRequest = 1;
    bool m_requestPressed = false;
    // The session of the request, read by the pen's thread when it hands an event over.
    std::atomic<long> m_requestSession{0};
    std::unique_ptr<SimulatedPen> m_pen;  // last: its thread calls into the members above
};

// The camera pixel that sees point `window` of a screen of this size, through the camera's
// ground truth; false when the camera has no model for it or no pixel of the sensor sees it.
bool cameraPixelOf(const ModuleImageSource& camera, cv::Point2d window, cv::Size screen, cv::Point2d* pixel);

}  // namespace simulator
