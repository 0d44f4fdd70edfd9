#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class SearchBudget;

// Runs the independent work of a recognition run side by side: up to cv::getNumThreads() tasks at
// once on OpenCV's worker threads, dispatched in the order they were added (so that the longest,
// added first, start first). With one thread, or when run from inside one of OpenCV's workers,
// the tasks run one after the other in that order on the calling thread. Tasks may only read
// shared state and write their own results. One thread uses a pool.
class TaskPool {
public:
    // Adds a task that the next run() runs once.
    void add(std::function<void()> task);
    // Adds a part of pass `pass` of a budgeted search: the next run() runs it unless the budget
    // says that the pass may no longer start, and adds its own duration to the pass. The budget
    // must outlive the run.
    void addPass(SearchBudget& budget, size_t pass, std::function<void()> work);
    // Runs every task added since the last run; returns when all of them have ended.
    void run();

private:
    std::vector<std::function<void()>> m_tasks;
};
