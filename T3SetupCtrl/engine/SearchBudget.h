#pragma once

#include <QtGlobal>

#include <cstddef>
#include <mutex>
#include <vector>

// The wall-clock budget of one search over its threshold passes, judged as a one-after-another
// run with the clock read after each pass would judge it: each pass counts its own duration
// (measured where it ran, on budgetClock()), and the search takes the passes up to and including
// the first whose running sum is more than the budget. So passes may run side by side, in any
// order, and the passes taken stay those of one pass after the other. Thread-safe.
class SearchBudget {
public:
    SearchBudget(size_t passes, qint64 budgetMs);

    // False once the passes before `pass` that have (partly) run already took more than the
    // budget: a one-after-another run would have stopped before it.
    bool mayStart(size_t pass) const;
    // Adds the own duration of a pass, or of a part of one.
    void addDuration(size_t pass, qint64 ns);
    // The number of passes to take, once every pass that was started has ended; all of them ran
    // in full.
    size_t passesTaken() const;

private:
    // Whether the durations before a pass, in whole milliseconds as a millisecond timer reads
    // them, are more than the budget.
    bool spent(qint64 ns) const { return ns / 1000000 > m_budgetMs; }

    const qint64 m_budgetMs;
    mutable std::mutex m_mutex;        // guards m_durationNs
    std::vector<qint64> m_durationNs;  // by pass; 0 for a pass that has not run
};
