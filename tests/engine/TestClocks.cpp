#include "tests/engine/TestClocks.h"

namespace {

const StoppedClock kStoppedClock;

// Installed before main runs: the budgets are lifted for every test of the program.
const struct LiftBudgets {
    LiftBudgets() { setBudgetClockForTesting(&kStoppedClock); }
} kLiftBudgets;

}  // namespace

ScopedBudgetClock::~ScopedBudgetClock()
{
    setBudgetClockForTesting(&kStoppedClock);
}
