#pragma once

// Presses Escape on a calibration window inside one nested wait of a run, for the controller
// tests of both setup programs: the test names the wait, and the key goes in as that wait begins.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace windowtest {

// A pen hold of the simulated user shorter than the window's acceptance of a mark (240 ms), in
// ms: every mark is asked for again, so a manual stage repaints the window in a nested wait at
// each mark end.
constexpr int kPenLiftsEarlyMs = 100;

// One nested wait of a calibration run, as a test names it: the step the controller waits in,
// the wait's length (1 ms: one pass of the window's paint wait) and the code of the last command
// the module acted on in the run before it (0: none).
struct WaitPoint {
    const char* what;
    int step;
    unsigned long ms;
    std::uint32_t after;

    bool matches(int currentStep, unsigned long waitMs, std::uint32_t lastCommand) const
    {
        return currentStep == step && waitMs == ms && lastCommand == after;
    }
};

// While it lives, every nested wait that the GUI thread begins (T2Utils::mSleep, which the
// window's paint waits run too) is offered to `here` with its length in ms, while the window is
// visible; at the first it accepts, Escape is pressed on the window as that wait begins. One at a
// time. GUI thread only.
class EscapeAtWait {
public:
    EscapeAtWait(QWidget& window, std::function<bool(unsigned long ms)> here);
    ~EscapeAtWait();
    EscapeAtWait(const EscapeAtWait&) = delete;
    EscapeAtWait& operator=(const EscapeAtWait&) = delete;

    bool pressed() const { return m_pressed; }

private:
    static void observe(unsigned long ms);
    void waitBegins(unsigned long ms);

    QWidget& m_window;
    std::function<bool(unsigned long ms)> m_here;
    bool m_pressed = false;
};

// A controller and its module as a cancel test drives them.
struct CancelledRun {
    QWidget& window;                                    // the calibration window
    std::function<int()> step;                          // the controller's step
    std::function<std::vector<std::uint32_t>()> acted;  // codes of the commands the module acted on
    std::function<void()> start;                        // starts the run
    int manualMarksStep;                                // the step the module's manual stage is open in
};

// Starts the run, presses Escape as `wait` begins, and waits long enough for anything the run
// would still send (beyond its longest wait and the module's answer to its last command); checks
// that from the Escape on the module acted only on the cancel's own commands (CMD_MC_CANCEL in
// the manual marks' step, then CMD_STOP_TRACKING) and that the controller is idle with the window
// hidden. GUI thread only.
void expectOnlyTheCancelFromEscapeAt(const CancelledRun& run, const WaitPoint& wait);

}  // namespace windowtest
