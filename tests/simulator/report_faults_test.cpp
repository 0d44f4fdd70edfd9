// Transfer faults of the simulated module: which reports of a transfer go out, in which order.
#include "simulator/ReportFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

using simulator::ReportFaults;

namespace {

// Both ends are included: range(24, 29) holds six numbers. A last more than one below first would
// turn into a huge size.
std::vector<int> range(int first, int last)
{
    std::vector<int> v(static_cast<size_t>(last - first + 1));
    std::iota(v.begin(), v.end(), first);
    return v;
}

// Takes its own copy, so the caller's list stays whole. Numbers that do not occur are ignored.
std::vector<int> without(std::vector<int> v, std::initializer_list<int> removed)
{
    for (int r : removed)
        v.erase(std::remove(v.begin(), v.end(), r), v.end());
    return v;
}

} // namespace

TEST(ReportFaults, NoFaultsSendsEveryReportInOrder)
{
    ReportFaults faults;
    EXPECT_EQ(faults.shape(range(0, 23)), range(0, 23));
    EXPECT_FALSE(faults.stalled());
}

TEST(ReportFaults, ListedDropsCountDownOverFirstTransferAndReRequests)
{
    ReportFaults faults;
    // The second argument is how many sendings of that report are lost. Report 10 is missing from
    // the first transfer and the first re-request and arrives with the second; report 23 never
    // arrives.
    faults.drop(3, 1).drop(4, 1).drop(10, 2).drop(23, ReportFaults::kEveryTime);
    EXPECT_EQ(faults.shape(range(0, 23)), without(range(0, 23), {3, 4, 10, 23}));
    EXPECT_EQ(faults.shape({3, 4}), (std::vector<int>{3, 4}));
    EXPECT_EQ(faults.shape({10}), std::vector<int>{});
    EXPECT_EQ(faults.shape({10}), std::vector<int>{10});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(faults.shape({23}), std::vector<int>{});
}

TEST(ReportFaults, SeededFractionIsRepeatableAndNearItsRate)
{
    const std::vector<int> capture = range(0, 1919);
    ReportFaults first(7);
    ReportFaults second(7);
    first.dropFraction(0.3);
    second.dropFraction(0.3);
    size_t sent = 0;
    // Comparing every transfer shows that equal seeds stay in step beyond the first call. With
    // 19200 independent draws the spread of the loss is about 0.003, so the tolerance of 0.02 is
    // wide.
    for (int transfer = 0; transfer < 10; ++transfer) {
        const std::vector<int> a = first.shape(capture);
        EXPECT_EQ(a, second.shape(capture));
        sent += a.size();
    }
    const double lost = 1.0 - static_cast<double>(sent) / (10.0 * capture.size());
    EXPECT_NEAR(lost, 0.3, 0.02);
}

TEST(ReportFaults, DuplicatesFollowTheirOriginal)
{
    ReportFaults faults(3);
    faults.duplicateFraction(0.5);
    const std::vector<int> sent = faults.shape(range(0, 479));
    ASSERT_GT(sent.size(), 480u);
    std::vector<int> unique = sent;
    // std::unique removes only neighbouring repeats. A copy sent away from its original would
    // survive here and fail the comparison, as would a lost report.
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    EXPECT_EQ(unique, range(0, 479));
}

TEST(ReportFaults, ReorderKeepsEachBlockTogether)
{
    ReportFaults faults(11);
    faults.reorderWithinBlock();
    const std::vector<int> sent = faults.shape(range(0, 71));
    ASSERT_EQ(sent.size(), 72u);
    EXPECT_NE(sent, range(0, 71));
    for (int block = 0; block < 3; ++block) {
        // Sorting a slice of 24 hides the order inside the block but not a report that strayed:
        // slice 1 must hold exactly 24 to 47.
        std::vector<int> part(sent.begin() + 24 * block, sent.begin() + 24 * block + 24);
        std::sort(part.begin(), part.end());
        EXPECT_EQ(part, range(24 * block, 24 * block + 23)) << "block " << block;
    }
}

TEST(ReportFaults, StallStopsTheStreamForGood)
{
    ReportFaults faults;
    // The limit counts over calls: 24 reports go out first, which leaves six, 24 to 29, for the
    // second. The module counts as stalled once a transfer is cut short.
    faults.stallAfter(30);
    EXPECT_EQ(faults.shape(range(0, 23)), range(0, 23));
    EXPECT_FALSE(faults.stalled());
    EXPECT_EQ(faults.shape(range(24, 47)), range(24, 29));
    EXPECT_TRUE(faults.stalled());
    EXPECT_TRUE(faults.shape(range(48, 71)).empty());
}
