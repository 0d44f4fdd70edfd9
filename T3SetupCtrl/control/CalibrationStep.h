#pragma once

#include "T3SetupCtrl/control/AutoStepEvent.h"

#include <optional>

// The state of a controller's calibration sequences (its integer step) and whether the event the
// step waits for has come. A step's action runs once: its nested waits may deliver a repeat of
// the event that started it (a module that answers twice), which must not run it again. Each
// program maps its steps to the event each waits for. GUI thread only.
class CalibrationStep {
public:
    // The event a step waits for; none for a step that no auto event moves on.
    using AwaitedEvent = std::optional<AutoStepEvent> (*)(int step);

    explicit CalibrationStep(AwaitedEvent awaited)
        : m_awaited(awaited)
    {
    }

    int value() const { return m_value; }
    // Enters a step, which waits for its event anew (also when it is the step it was in).
    void enter(int step)
    {
        m_value = step;
        m_eventTaken = false;
    }
    // True, once per entered step, for the event the step waits for: the caller runs the step's
    // action. Any other event, and a repeat, is ignored.
    bool take(const AutoStepEvent& event)
    {
        if (m_eventTaken || m_awaited(m_value) != event)
            return false;
        m_eventTaken = true;
        return true;
    }

private:
    AwaitedEvent m_awaited;
    int m_value = 0;
    bool m_eventTaken = false;
};
