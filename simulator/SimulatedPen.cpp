/*
 * Presses a marker on the screen as a user would, on a thread that runs from construction to
 * destruction. The public functions only change state under m_mutex and notify m_changed; run()
 * sleeps on that condition, then looks at the screen, counts resting sightings, and calls the
 * press handler and later the lift handler. The mutex is released for each look and each handler
 * call, so run() checks the shared state again after a look before it acts.
 */
#include "simulator/SimulatedPen.h"

#include <chrono>
#include <vector>

namespace simulator {

SimulatedPen::SimulatedPen(std::shared_ptr<SceneSource> screen, const PenSettings& settings, PressHandler pressed,
                           LiftHandler lifted)
    : m_screen(std::move(screen))
    , m_pressed(std::move(pressed))
    , m_lifted(std::move(lifted))
    , m_settings(settings)
    , m_thread(&SimulatedPen::run, this)
{
}

SimulatedPen::~SimulatedPen()
{
    {
        // Set under the mutex, so the stop cannot slip in between run()'s test of its condition
        // and its sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void SimulatedPen::aim(long request)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_request = request;
        m_pending = true;
    }
    m_changed.notify_all();
}

void SimulatedPen::withdraw()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_request = 0;
        m_pending = false;
    }
    m_changed.notify_all();
}

void SimulatedPen::setSettings(const PenSettings& settings)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings = settings;
    }
    m_changed.notify_all();
}

PenSettings SimulatedPen::settings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void SimulatedPen::pause(std::unique_lock<std::mutex>& lock, long request, int ms)
{
    // A request replaced by aim() or zeroed by withdraw() ends the wait early; run() then starts
    // over with the new state.
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stop || m_request != request; });
}

void SimulatedPen::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::vector<cv::Point2d> sightings;  // of the request being served, latest last
    long watched = 0;
    for (;;) {
        m_changed.wait(lock, [&] { return m_stop || (m_pending && !m_settings.misses); });
        if (m_stop)
            return;
        const long request = m_request;
        if (request != watched) {
            sightings.clear();
            watched = request;
        }

        lock.unlock();
        const cv::Mat screen = m_screen ? m_screen->scene() : cv::Mat();
        const PenMarkerFinder::Sighting sighting = m_finder.find(screen);
        lock.lock();
        if (m_stop)
            return;
        // The request may have been replaced or withdrawn during the look; that sighting must not
        // count.
        if (!m_pending || m_request != request || m_settings.misses)
            continue;

        // A sighting away from the last one starts the count again: the marker is moving.
        if (!sighting.found || (!sightings.empty() && cv::norm(sighting.centre - sightings.back()) > kRestTolerance))
            sightings.clear();
        if (sighting.found)
            sightings.push_back(sighting.centre);
        // With 0.5 pixel allowed, a step of 0.6 on the third look leaves one sighting, so two more
        // are needed.
        if (static_cast<int>(sightings.size()) < kRestSightings) {
            pause(lock, request, kLookIntervalMs);
            continue;
        }

        std::normal_distribution<double> spread(0.0, m_settings.noise);
        const cv::Point2d noise =
            m_settings.noise > 0.0 ? cv::Point2d(spread(m_random), spread(m_random)) : cv::Point2d();
        const Press press{request, sightings.back() + noise, screen.size()};
        const int holdMs = m_settings.holdMs;
        // Cleared before the handler runs, so an aim() made during the press or hold stays pending
        // for the next round.
        m_pending = false;
        sightings.clear();
        watched = 0;

        lock.unlock();
        m_pressed(press);
        lock.lock();
        // The pen stays down for the hold time whatever is asked meanwhile.
        m_changed.wait_for(lock, std::chrono::milliseconds(holdMs), [&] { return m_stop; });
        if (m_stop)
            return;
        lock.unlock();
        m_lifted(request);
        lock.lock();
    }
}

}  // namespace simulator
