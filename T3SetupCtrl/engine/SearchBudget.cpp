/*
 * Keeps the measured time of each pass under one mutex and derives from running sums which passes
 * may start and where the search ends.
 */
#include "T3SetupCtrl/engine/SearchBudget.h"

SearchBudget::SearchBudget(size_t passes, qint64 budgetMs)
    : m_budgetMs(budgetMs)
    , m_durationNs(passes, 0)
{
}

bool SearchBudget::mayStart(size_t pass) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    qint64 before = 0;
    for (size_t i = 0; i < pass && i < m_durationNs.size(); ++i)
        before += m_durationNs[i];
    return !spent(before);
}

void SearchBudget::addDuration(size_t pass, qint64 ns)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (pass < m_durationNs.size())
        m_durationNs[pass] += ns;
}

// With passes of 60, 30, 20 and 50 ms and a budget of 100, the sum reaches 110 at the third, so 3
// is returned.
size_t SearchBudget::passesTaken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    qint64 sum = 0;
    for (size_t i = 0; i < m_durationNs.size(); ++i) {
        sum += m_durationNs[i];
        if (spent(sum))
            return i + 1;
    }
    return m_durationNs.size();
}
