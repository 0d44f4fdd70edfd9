#pragma once

#include <QtGlobal>

// The clock that the engine's wall-clock budgets read: the 5000 ms marker and circle searches and
// the 2000 ms of each fit run. The process's monotonic clock unless a test installed its own.
class BudgetClock {
public:
    virtual ~BudgetClock() = default;
    // Nanoseconds on a monotonic scale. Any thread.
    virtual qint64 nowNs() const = 0;
};

// The clock in use. Any thread.
const BudgetClock& budgetClock();

// For tests: the budgets read `clock` from now on (null: the monotonic clock again), so that a
// test can lift them (a clock that stands still) or drive them. Only while no search or fit
// runs; the clock must outlive its use.
void setBudgetClockForTesting(const BudgetClock* clock);
