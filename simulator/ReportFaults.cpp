/*
 * Decides which report numbers of a transfer go out, in what order and how often. The setters
 * choose the faults and return the object for chaining; shape then reorders the numbers and takes
 * each through the stall check, the listed and random losses and the duplication. The generator,
 * drop counts and stall budget carry over between calls, so a result also depends on the transfers
 * shaped before it.
 */
#include "simulator/ReportFaults.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <algorithm>
#include <utility>

namespace simulator {

ReportFaults::ReportFaults(std::uint32_t seed) : m_random(seed) {}

ReportFaults& ReportFaults::drop(int sequence, int times)
{
    // Zero and negative counts other than kEveryTime are ignored; an earlier entry for the
    // sequence stays in force.
    if (times == kEveryTime || times > 0)
        m_drops[sequence] = times;
    return *this;
}

ReportFaults& ReportFaults::dropFraction(double fraction)
{
    m_dropFraction = std::clamp(fraction, 0.0, 1.0);
    return *this;
}

ReportFaults& ReportFaults::duplicateFraction(double fraction)
{
    m_duplicateFraction = std::clamp(fraction, 0.0, 1.0);
    return *this;
}

ReportFaults& ReportFaults::reorderWithinBlock(bool reorder)
{
    m_reorder = reorder;
    return *this;
}

ReportFaults& ReportFaults::stallAfter(long reports)
{
    // Folds negative counts to -1, leaving 0 as the one value that means stalled.
    m_stallBudget = reports < 0 ? -1 : reports;
    return *this;
}

ReportFaults& ReportFaults::duplicateClosingEnd(bool duplicate)
{
    m_duplicateClosingEnd = duplicate;
    return *this;
}

bool ReportFaults::chance(double probability)
{
    // Returns without drawing, so a fault that is switched off does not shift the random numbers
    // the others get.
    if (probability <= 0.0)
        return false;
    // 2^32 equally likely raw values: below the threshold with the asked probability.
    const double threshold = probability * 4294967296.0;
    // A probability of 0.25 gives the threshold 1073741824; 1.0 gives 4294967296, above the
    // largest raw value, so the result is then always true.
    return static_cast<double>(m_random()) < threshold;
}

std::vector<int> ReportFaults::shape(const std::vector<int>& sequences)
{
    std::vector<int> order = sequences;
    if (m_reorder) {
        // Fisher-Yates inside each run of consecutive entries of the same block.
        size_t begin = 0;
        while (begin < order.size()) {
            size_t end = begin + 1;
            // With 24 reports to a block, 22, 23, 24, 25 split into the runs 22, 23 and 24, 25, so
            // no report crosses a block boundary.
            const int block = order[begin] / ModuleProtocol::kReportsPerBlock;
            while (end < order.size() && order[end] / ModuleProtocol::kReportsPerBlock == block)
                ++end;
            for (size_t i = end - 1; i > begin; --i) {
                // Takes the raw output modulo the range because the standard library's
                // distributions may give different results on different platforms.
                const size_t j = begin + m_random() % (i - begin + 1);
                std::swap(order[i], order[j]);
            }
            begin = end;
        }
    }

    std::vector<int> sent;
    sent.reserve(order.size());
    for (int sequence : order) {
        if (m_stallBudget == 0)
            break;
        auto listed = m_drops.find(sequence);
        bool lost = false;
        if (listed != m_drops.end()) {
            lost = true;
            // A count of 2 goes to 1 on the first loss and to 0 on the second, which erases the
            // entry; the list then lets the third transfer pass.
            if (listed->second != kEveryTime && --listed->second == 0)
                m_drops.erase(listed);
        }
        // Drawn even for a report the list has already lost, whereas the duplicate draw below is
        // skipped for lost reports.
        if (chance(m_dropFraction))
            lost = true;
        if (lost)
            continue;
        const int copies = chance(m_duplicateFraction) ? 2 : 1;
        // Each copy uses up stall budget: with 1 left, a duplicated report goes out once and the
        // next turn of the outer loop stops.
        for (int c = 0; c < copies && m_stallBudget != 0; ++c) {
            sent.push_back(sequence);
            if (m_stallBudget > 0)
                --m_stallBudget;
        }
    }
    return sent;
}

} // namespace simulator
