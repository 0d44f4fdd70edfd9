#pragma once

#include "T3SetupCtrl/link/T2Utils.h"

#include <cstdint>
#include <utility>

// Which calibration run is in progress, for the controllers of both setup programs. A run waits
// in nested event loops (the calibration window's show and repaint, T2Utils::mSleep, a message
// box), and whatever runs inside such a wait may end the run (the user's cancel, the module
// lost) or begin another. The code after a wait therefore goes on only while the run that began
// the wait is the one in progress: a cancelled run sends nothing more and shows no box.
// GUI thread only.
class CalibrationRun {
public:
    // Identifies what is in progress: one run, or the time between two. Every begin and every end
    // gives a new one.
    using Token = std::uint64_t;

    // A new run begins.
    void begin() { ++m_current; }
    // The run in progress ends: the user's cancel, a rejected fit, its normal end, a capture given
    // up, the module lost.
    void end() { ++m_current; }

    Token current() const { return m_current; }
    bool isCurrent(Token token) const { return token == m_current; }

    // Makes a call that may run a nested event loop; true when nothing began or ended meanwhile,
    // so that the caller may go on.
    template <typename Call> bool continuesAfter(Call&& call)
    {
        const Token before = m_current;
        std::forward<Call>(call)();
        return isCurrent(before);
    }
    // The same for a wait of ms milliseconds (T2Utils::mSleep).
    bool continuesAfterWait(unsigned long ms)
    {
        return continuesAfter([ms] { T2Utils::mSleep(ms); });
    }

private:
    Token m_current = 0;
};
