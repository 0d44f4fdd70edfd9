#pragma once

// Presses Escape on a calibration window inside one nested wait of a run, for the controller
// tests of both setup programs: the test names the wait, and the key goes in as that wait begins.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>

namespace windowtest {

// One nested wait of a calibration run, as a test names it: the step the controller waits in,
// the wait's length (1 ms: one pass of the window's paint wait) and the code of the last command
// the module received before it (0: none since the test cleared its record).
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

}  // namespace windowtest
