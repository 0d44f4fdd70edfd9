#pragma once

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <opencv2/core/mat.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace simulator {

struct ModuleState;
class ModuleImageSource;

// What a simulated module lends the units of its exchanges: its state and camera, answers on
// the command interface, and actions run later on its worker. Answers and actions belong to a
// plug-in session and are dropped once the module has been unplugged since.
class ExchangeContext {
public:
    virtual ~ExchangeContext() = default;
    // The module's state and camera. Worker thread with the state lock held.
    virtual ModuleState& state() = 0;
    virtual ModuleImageSource& camera() = 0;
    // One report on the command interface. Worker thread with the state lock held.
    virtual void answer(long session, std::uint32_t code, const unsigned char* payload = nullptr,
                        size_t length = 0) = 0;
    // RES_NAK for a refused command. Worker thread with the state lock held.
    void refuse(long session, std::uint32_t code)
    {
        unsigned char refused[4];
        ModuleProtocol::writeU32(refused, code);
        answer(session, RES_NAK, refused, sizeof refused);
    }
    // Runs action on the worker with the state lock held, after delay. Any thread.
    virtual void schedule(long session, std::chrono::milliseconds delay, std::function<void()> action) = 0;

    // The capture of kind 101, 102 or 103 as last exposed (black before its first exposure).
    // Worker thread with the state lock held.
    virtual const cv::Mat& exposedCapture(int kind) = 0;
    // Exposes the capture of this kind now; endCode follows when the exposure is over. Worker
    // thread with the state lock held.
    virtual void expose(long session, int kind, std::uint32_t endCode) = 0;
    // Sends the data reports of these sequence numbers of a capture-sized image on the command
    // interface in the module's image layout, shaped by its capture faults, then endCode unless
    // the faults have stalled the stream; `closing` for the transfer that answers the request of
    // the whole image (not a re-requested run). Worker thread with the state lock held.
    virtual void sendCaptureReports(long session, std::uint32_t dataCode, std::uint32_t endCode, const cv::Mat& image,
                                    const std::vector<int>& sequences, bool closing) = 0;
};

}  // namespace simulator
