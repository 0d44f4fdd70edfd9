#include "T3SetupCtrl/engine/TaskPool.h"

#include "T3SetupCtrl/engine/BudgetClock.h"
#include "T3SetupCtrl/engine/SearchBudget.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <utility>

void TaskPool::add(std::function<void()> task)
{
    m_tasks.push_back(std::move(task));
}

void TaskPool::addPass(SearchBudget& budget, size_t pass, std::function<void()> work)
{
    m_tasks.push_back([&budget, pass, work = std::move(work)] {
        if (!budget.mayStart(pass))
            return;
        const BudgetClock& clock = budgetClock();
        const qint64 start = clock.nowNs();
        work();
        budget.addDuration(pass, clock.nowNs() - start);
    });
}

void TaskPool::run()
{
    std::vector<std::function<void()>> tasks;
    tasks.swap(m_tasks);
    if (tasks.empty())
        return;
    // One worker slot per thread, each taking the next task until none is left: a long task holds
    // one thread while the others go on.
    const int workers = std::max(1, std::min(cv::getNumThreads(), static_cast<int>(tasks.size())));
    std::atomic<size_t> next{0};
    cv::parallel_for_(
        cv::Range(0, workers),
        [&](const cv::Range& slots) {
            for (int slot = slots.start; slot < slots.end; ++slot) {
                for (size_t i = next++; i < tasks.size(); i = next++)
                    tasks[i]();
            }
        },
        workers);
}
