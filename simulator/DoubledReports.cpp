/*
 * Pairs equal reports through a queue of unpaired arrivals, dropping expired ones before each
 * search.
 */
#include "simulator/DoubledReports.h"

#include <algorithm>

namespace simulator {

bool DoubledReports::isCopy(const Report& report, Clock::time_point at)
{
    // Checking only the front relies on callers passing non-decreasing times; an age of exactly
    // m_window still pairs.
    while (!m_waiting.empty() && at - m_waiting.front().at > m_window)
        m_waiting.pop_front();
    const auto original = std::find_if(m_waiting.begin(), m_waiting.end(),
                                       [&](const Waiting& waiting) { return waiting.report == report; });
    if (original != m_waiting.end()) {
        m_waiting.erase(original);
        return true;
    }
    m_waiting.push_back({report, at});
    return false;
}

}  // namespace simulator
