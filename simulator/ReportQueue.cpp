/*
 * Holds reports between a sender and blocking readers, tied to a session number. push stamps each
 * report with the time it may leave; pop waits until the front report is due, the caller's time is
 * up or the session has changed. open, close and push wake all waiters, which test these
 * conditions again under the mutex.
 */
#include "simulator/ReportQueue.h"

#include <algorithm>
#include <cstring>

namespace simulator {

void ReportQueue::open(long session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.clear();
    m_session = session;
    m_changed.notify_all();
}

void ReportQueue::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.clear();
    m_session = 0;
    m_changed.notify_all();
}

long ReportQueue::session() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session;
}

void ReportQueue::push(long session, const Report& report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_session == 0 || session != m_session)
        return;
    const Clock::time_point now = Clock::now();
    Clock::time_point readyAt = now;
    // At a pace of 1000 microseconds, three reports pushed together after an idle spell are due at
    // about 0, 1000 and 2000. Taking the later time keeps idle time from being saved up for a
    // burst.
    if (m_pace.count() > 0)
        readyAt = std::max(now, m_lastReadyAt + m_pace);
    m_lastReadyAt = readyAt;
    m_reports.push_back({report, readyAt});
    m_changed.notify_all();
}

void ReportQueue::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Needs no notification: a reader that wakes at a dropped report's time finds the queue empty
    // and waits on. m_lastReadyAt stays, so pacing continues from the last report pushed.
    m_reports.clear();
}

void ReportQueue::setPace(std::chrono::microseconds pace)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Applies to later pushes; reports already waiting keep their times.
    m_pace = std::max(std::chrono::microseconds(0), pace);
}

int ReportQueue::pop(long session, unsigned char* data, size_t length, int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool unlimited = milliseconds < 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
    for (;;) {
        // Tested again after each wait, since the session may have changed meanwhile. Session 0 is
        // refused because it would match a closed queue.
        if (session == 0 || m_session != session)
            return -1;
        const Clock::time_point now = Clock::now();
        // Comes before the deadline test, so a timeout of 0 still returns a report that is due.
        if (!m_reports.empty() && m_reports.front().readyAt <= now)
            break;
        if (!unlimited && now >= deadline)
            return 0;
        // Wake at the deadline, when the head report becomes ready, or when the queue changes.
        Clock::time_point wakeAt = unlimited ? Clock::time_point::max() : deadline;
        if (!m_reports.empty())
            wakeAt = std::min(wakeAt, m_reports.front().readyAt);
        if (wakeAt == Clock::time_point::max())
            m_changed.wait(lock);
        else
            m_changed.wait_until(lock, wakeAt);
    }
    const size_t copied = std::min(length, m_reports.front().report.size());
    if (data != nullptr)
        std::memcpy(data, m_reports.front().report.data(), copied);
    // Removes the whole report even when length was shorter or data is null, so bytes not copied
    // are gone.
    m_reports.pop_front();
    return static_cast<int>(copied);
}

} // namespace simulator
