#pragma once

#include "T3SetupCtrl/engine/TaskPool.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstddef>
#include <vector>

// Runs independent per-threshold passes side by side on the task pool and hands their results
// over in pass order, for searches that decide when to stop from the results themselves.
//
// work(index, result) fills a default-constructed Result for pass `index`; up to
// cv::getNumThreads() passes run at once on OpenCV's worker threads, so work may only read shared
// state (or write atomics). take(index, result) then runs on the calling thread for each pass
// of the batch in ascending index order; when it returns false, the passes after it (the rest of
// the batch, which have already run, and every later batch) are dropped. So whatever take collects
// and decides is what one pass after the other would give, and a pass that started finishes.
// Returns when the last batch has been taken or take said stop. Any thread; called from inside
// one of OpenCV's workers, the passes of a batch run one after the other.
template <typename Result, typename Work, typename Take>
void runInOrderedBatches(size_t count, Work work, Take take)
{
    const size_t batchSize = static_cast<size_t>(std::max(1, cv::getNumThreads()));
    std::vector<Result> batch(std::min(batchSize, count));
    TaskPool pool;
    for (size_t first = 0; first < count; first += batch.size()) {
        const size_t n = std::min(batch.size(), count - first);
        for (size_t i = 0; i < n; ++i) {
            pool.add([&, i] {
                batch[i] = Result();
                work(first + i, batch[i]);
            });
        }
        pool.run();
        for (size_t i = 0; i < n; ++i) {
            if (!take(first + i, batch[i]))
                return;
        }
    }
}
