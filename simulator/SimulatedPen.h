#pragma once

#include "simulator/PenMarkerFinder.h"
#include "simulator/SceneSource.h"

#include <opencv2/core/types.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace simulator {

// How the simulated user handles the pen.
struct PenSettings {
    // Spread of a press about the marker's centre: standard deviation per axis, window pixels.
    double noise = 0.5;
    // Time from pressing to lifting the pen, ms. The window's acceptance animation of a mark
    // takes 240 ms: a shorter hold lifts before the mark is accepted, so the mark is asked again.
    int holdMs = 500;
    // Presses nowhere: a mark asked for waits until this is cleared.
    bool misses = false;
};

// The user holding the pen in a manual calibration. Asked to press the current mark, the user
// looks at the screen until the calibration window's pen marker rests (three sightings in a row
// within half a pixel, 40 ms apart: the marker glides 400 ms to each new mark), presses at its
// centre, give or take the pen noise, and lifts the pen after the hold time. The pen has a thread
// of its own: looking waits for the GUI thread (the screen grab) and must never hold the module.
// The handlers run on that thread. Every public function may be called from any thread.
class SimulatedPen {
public:
    // Time between two looks at the screen, ms: a fraction of the marker's 400-ms glide.
    static constexpr int kLookIntervalMs = 40;
    // Sightings in a row, and how far apart at most (pixels), that show the marker at rest.
    static constexpr int kRestSightings = 3;
    static constexpr double kRestTolerance = 0.5;

    struct Press {
        long request = 0;  // the aim() it answers
        cv::Point2d at;    // where the pen touched the screen, in pixels of the screen it looked at
        cv::Size screen;   // that screen's size
    };
    using PressHandler = std::function<void(const Press&)>;
    using LiftHandler = std::function<void(long request)>;

    // screen may be null: the user then sees nothing and never presses. The noise is seeded, so
    // runs repeat.
    SimulatedPen(std::shared_ptr<SceneSource> screen, const PenSettings& settings, PressHandler pressed,
                 LiftHandler lifted);
    // Stops the thread; a screen grab under way ends first (bounded by the grab's time-out).
    ~SimulatedPen();
    SimulatedPen(const SimulatedPen&) = delete;
    SimulatedPen& operator=(const SimulatedPen&) = delete;

    // Press the marker once for this request (> 0), replacing any earlier one. A request made
    // while the pen is down is served after the lift.
    void aim(long request);
    // Forget the request (the manual stage has ended); a pen that is down still lifts.
    void withdraw();
    void setSettings(const PenSettings& settings);
    PenSettings settings() const;

private:
    void run();
    // With m_mutex held by lock: waits up to ms, or until the request changes or the pen stops.
    void pause(std::unique_lock<std::mutex>& lock, long request, int ms);

    const std::shared_ptr<SceneSource> m_screen;
    const PressHandler m_pressed;
    const LiftHandler m_lifted;
    PenMarkerFinder m_finder;  // the pen thread's own

    mutable std::mutex m_mutex;  // guards the members below up to m_stop
    std::condition_variable m_changed;
    PenSettings m_settings;
    long m_request = 0;  // the request being served, 0: none
    bool m_pending = false;
    std::mt19937 m_random{1};
    bool m_stop = false;

    std::thread m_thread;  // last: starts after everything above exists
};

}  // namespace simulator
