#pragma once

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace simulator {

// One 512-byte input report as the module sends it.
using Report = std::array<unsigned char, ModuleProtocol::kReportSize>;

// The input queue of one HID interface of a simulated module: reports wait here until the host
// reads them. Each plug-in of the module opens a new session; connections opened in an earlier
// session (or while unplugged) read -1, as a vanished device does. An optional pace spaces the
// reports out in time, as the USB bus does, so that a test can act while a transfer is under way.
// Every function may be called from any thread.
class ReportQueue {
public:
    using Clock = std::chrono::steady_clock;

    // Starts session (> 0): empties the queue and wakes readers of the earlier session.
    void open(long session);
    // Ends the current session: empties the queue; every reader returns -1.
    void close();
    // The current session, 0 while closed.
    long session() const;

    // Appends one report of the given session; dropped when that session is no longer current.
    void push(long session, const Report& report);
    // Drops every waiting report of the current session (the session stays open).
    void clear();
    // Time between two reports handed to the host; zero hands them out as fast as they are read.
    void setPace(std::chrono::microseconds pace);

    // Copies the next report (at most length bytes) into data. Returns the bytes copied, 0 when
    // none was ready within milliseconds (< 0: no limit), -1 when session is not the current one.
    int pop(long session, unsigned char* data, size_t length, int milliseconds);

private:
    struct Pending {
        Report report;
        Clock::time_point readyAt;
    };

    mutable std::mutex m_mutex;     // guards every member below
    std::condition_variable m_changed;
    std::deque<Pending> m_reports;
    long m_session = 0;
    std::chrono::microseconds m_pace{0};
    Clock::time_point m_lastReadyAt{};
};

} // namespace simulator
