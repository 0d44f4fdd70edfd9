#pragma once

#include "T3SetupCtrl/engine/BudgetClock.h"

// Clocks for the engine's budgets in tests. Every engine test links TestClocks.cpp, which lifts
// the budgets for the whole test program: their clock stands still, so that no search or fit ends
// early on a loaded machine and no result depends on the machine's load.

// Never advances: no budget is ever spent.
class StoppedClock : public BudgetClock {
public:
    qint64 nowNs() const override { return 0; }
};

// Each thread has a clock of its own that the test advances from the work it runs: a piece of
// work that advances it by d lasts exactly d, whichever thread runs it and whatever runs beside.
class ThreadClock : public BudgetClock {
public:
    qint64 nowNs() const override { return now(); }
    static void advanceMs(qint64 ms) { now() += ms * 1000000; }

private:
    static qint64& now()
    {
        thread_local qint64 ns = 0;
        return ns;
    }
};

// Every read advances the reading thread's clock by a fixed step: each piece of work that the
// engine measures (between two reads on one thread) lasts one step.
class StepClock : public BudgetClock {
public:
    explicit StepClock(qint64 stepMs)
        : m_stepNs(stepMs * 1000000)
    {
    }
    qint64 nowNs() const override
    {
        thread_local qint64 ns = 0;
        ns += m_stepNs;
        return ns;
    }

private:
    const qint64 m_stepNs;
};

// Installs a clock for the life of the guard, then lifts the budgets again.
class ScopedBudgetClock {
public:
    explicit ScopedBudgetClock(const BudgetClock& clock) { setBudgetClockForTesting(&clock); }
    ~ScopedBudgetClock();
    ScopedBudgetClock(const ScopedBudgetClock&) = delete;
    ScopedBudgetClock& operator=(const ScopedBudgetClock&) = delete;
};
