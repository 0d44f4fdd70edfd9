#pragma once

#include "simulator/ReportQueue.h"

#include <chrono>
#include <deque>

namespace simulator {

// How the older module takes the reports that the host writes twice, 10 ms apart: a report that
// is identical to one received within the copy window and not yet paired is that report's copy, and
// is not acted on again. Copies of different commands may interleave (the host's threads write
// without a common lock). A report written on purpose twice in a row thus counts as two pairs,
// not as four commands. Not thread-safe: the module calls it under its inbox lock.
class DoubledReports {
public:
    using Clock = std::chrono::steady_clock;

    // Longest time between a report and its copy: the host waits 10 ms between them; a loaded
    // machine (tests run side by side) may hold the second write back a good deal longer.
    static constexpr std::chrono::milliseconds kCopyWindow{200};

    // A test sets a shorter window to have copies come too late, as on a machine loaded beyond
    // it: each copy is then taken as a command of its own, so every command is acted on twice.
    void setWindow(std::chrono::milliseconds window) { m_window = window; }

    // True when report, received at `at`, is the copy of a report received before; false when it
    // is a report of its own, which then waits for its copy.
    bool isCopy(const Report& report, Clock::time_point at);
    // Forgets every report waiting for its copy (the module was unplugged).
    void clear() { m_waiting.clear(); }

private:
    struct Waiting {
        Report report;
        Clock::time_point at;
    };
    std::chrono::milliseconds m_window = kCopyWindow;
    std::deque<Waiting> m_waiting;  // oldest first; none older than m_window after isCopy
};

}  // namespace simulator
