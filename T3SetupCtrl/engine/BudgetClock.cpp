#include "T3SetupCtrl/engine/BudgetClock.h"

#include <atomic>
#include <chrono>

namespace {

class MonotonicClock : public BudgetClock {
public:
    qint64 nowNs() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

const MonotonicClock kMonotonicClock;
// Read by the worker threads of a search while it runs; written only between runs.
std::atomic<const BudgetClock*> g_testClock{nullptr};

}  // namespace

const BudgetClock& budgetClock()
{
    const BudgetClock* clock = g_testClock.load(std::memory_order_acquire);
    return clock ? *clock : kMonotonicClock;
}

void setBudgetClockForTesting(const BudgetClock* clock)
{
    g_testClock.store(clock, std::memory_order_release);
}
