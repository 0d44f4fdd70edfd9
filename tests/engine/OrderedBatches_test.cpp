#include "T3SetupCtrl/engine/OrderedBatches.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <atomic>
#include <vector>

namespace {

constexpr int kBatch = 4;  // worker threads, so passes per batch

class OrderedBatches : public ::testing::Test {
protected:
    void SetUp() override
    {
        threads = cv::getNumThreads();
        cv::setNumThreads(kBatch);
    }
    void TearDown() override { cv::setNumThreads(threads); }
    int threads = 0;
};

} // namespace

// Each pass fills a fresh result; results are taken in pass order; when take says stop, the
// passes already started (the rest of that batch) have run and no later batch starts.
TEST_F(OrderedBatches, TakesInPassOrderAndStopsAfterTheBatchInHand)
{
    struct Case {
        const char* name;
        size_t count;
        int stopAfter;    // take returns false for this pass; -1 never
        size_t taken;     // passes handed to take
        int worked;       // passes run
    };
    const Case cases[] = {
        {"no pass", 0, -1, 0, 0},
        {"fewer passes than workers", 3, -1, 3, 3},
        {"last batch partly filled", 10, -1, 10, 10},
        {"stop in the first batch", 10, 1, 2, kBatch},
        {"stop at a batch's last pass", 10, kBatch - 1, kBatch, kBatch},
        {"stop in the second batch", 10, kBatch + 1, kBatch + 2, 2 * kBatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> worked{0};
        std::vector<size_t> taken;
        runInOrderedBatches<std::vector<size_t>>(
            c.count,
            [&](size_t i, std::vector<size_t>& result) {
                result.push_back(i);  // a reused result that was not reset would hold more
                ++worked;
            },
            [&](size_t i, const std::vector<size_t>& result) {
                EXPECT_EQ(result, std::vector<size_t>{i});
                taken.push_back(i);
                return static_cast<int>(i) != c.stopAfter;
            });
        std::vector<size_t> expected;
        for (size_t i = 0; i < c.taken; ++i)
            expected.push_back(i);
        EXPECT_EQ(taken, expected);
        EXPECT_EQ(worked.load(), c.worked);
    }
}
