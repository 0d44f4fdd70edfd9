#include "T3SetupCtrl/engine/TaskPool.h"

#include "T3SetupCtrl/engine/SearchBudget.h"
#include "tests/engine/TestClocks.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <atomic>
#include <vector>

namespace {

constexpr qint64 kBudgetMs = 5000;

class TaskPoolTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        threads = cv::getNumThreads();
        cv::setNumThreads(GetParam());
    }
    void TearDown() override { cv::setNumThreads(threads); }
    int threads = 0;
};

}  // namespace

// Every task runs once, with one thread and with several; results land where each task puts them.
TEST_P(TaskPoolTest, RunsEveryTaskOnce)
{
    for (const size_t count : {size_t(0), size_t(1), size_t(3), size_t(50)}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        TaskPool pool;
        for (size_t i = 0; i < count; ++i)
            pool.add([&runs, i] { ++runs[i]; });
        pool.run();
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << i;
        pool.run();  // nothing is left to run
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << i;
    }
}

// The passes a search takes are those of one pass after the other with the clock read after
// each: up to and including the first whose running sum is more than the budget, whichever
// thread ran which pass when. Each pass here lasts what the test's clock says it does.
TEST_P(TaskPoolTest, BudgetTakesThePassesOfOneAfterTheOther)
{
    const ThreadClock clock;
    const ScopedBudgetClock installed(clock);
    struct Case {
        const char* name;
        std::vector<qint64> firstHalfMs, secondHalfMs;  // a pass's parts, run in two pool runs
        size_t taken;
    };
    const Case cases[] = {
        {"no pass", {}, {}, 0},
        {"never spent", {1000, 1000, 1000}, {0, 0, 0}, 3},
        {"the pass past the budget is the last", {2000, 2000, 2000, 2000, 2000}, {0, 0, 0, 0, 0}, 3},
        {"exactly the budget goes on", {5000, 1, 1}, {0, 0, 0}, 2},
        {"a first pass over the budget is taken alone", {6000, 10, 10}, {0, 0, 0}, 1},
        {"both parts count", {1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000}, 3},
        {"a spent budget in the second part", {100, 100, 100, 100}, {100, 5000, 100, 100}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = c.firstHalfMs.size();
        SearchBudget budget(n, kBudgetMs);
        std::vector<std::atomic<int>> firstRuns(n), secondRuns(n);
        TaskPool pool;
        for (size_t i = 0; i < n; ++i) {
            pool.addPass(budget, i, [&, i] {
                ThreadClock::advanceMs(c.firstHalfMs[i]);
                ++firstRuns[i];
            });
        }
        pool.run();
        for (size_t i = 0; i < n; ++i) {
            pool.addPass(budget, i, [&, i] {
                ThreadClock::advanceMs(c.secondHalfMs[i]);
                ++secondRuns[i];
            });
        }
        pool.run();

        EXPECT_EQ(budget.passesTaken(), c.taken);
        // The passes taken ran in full.
        for (size_t i = 0; i < c.taken; ++i) {
            EXPECT_EQ(firstRuns[i].load(), 1) << i;
            EXPECT_EQ(secondRuns[i].load(), 1) << i;
        }
        // One after the other, no part of a pass starts once the passes before it spent the
        // budget; side by side, the passes beyond may have started, and are not taken.
        if (GetParam() == 1) {
            qint64 firstHalvesBefore = 0;
            for (size_t i = 0; i < n; ++i) {
                if (i >= c.taken) {
                    EXPECT_EQ(firstRuns[i].load(), firstHalvesBefore <= kBudgetMs ? 1 : 0) << i;
                    EXPECT_EQ(secondRuns[i].load(), 0) << i;
                }
                firstHalvesBefore += c.firstHalfMs[i];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, TaskPoolTest, ::testing::Values(1, 4));
