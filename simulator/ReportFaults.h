#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace simulator {

// Transfer faults that the simulated module applies to the image data reports it sends
// (DAT_IMAGE, DAT_AC_IMAGE, DAT_AC_IMAGE_PART), as a test chooses them. The module hands every
// transfer (one block, one re-requested run, one live frame) to shape() and sends what comes back.
// All randomness comes from one std::mt19937 with a fixed seed and is drawn with fully specified
// arithmetic, so a given seed gives the same faults on every platform.
// Not thread-safe: the module applies it on its worker thread under its state lock.
class ReportFaults {
public:
    // Drop count meaning "on every transfer".
    static constexpr int kEveryTime = -1;

    explicit ReportFaults(std::uint32_t seed = 1);

    // Loses the report with this sequence number on its next `times` transfers (first transfer
    // and re-requests alike), or on every transfer with kEveryTime.
    ReportFaults& drop(int sequence, int times = kEveryTime);
    // Loses each report with this probability (0 to 1), drawn per transfer.
    ReportFaults& dropFraction(double fraction);
    // Sends each report that is not lost twice in a row with this probability (0 to 1).
    ReportFaults& duplicateFraction(double fraction);
    // Sends the reports of each block of 24 in a seeded random order.
    ReportFaults& reorderWithinBlock(bool reorder = true);
    // Stops answering once this many more reports have gone out: the module then sends no image
    // report and no end report of this stream any more. Negative: never.
    ReportFaults& stallAfter(long reports);
    // Ends the transfer that closes a capture request (the newer module's closing block, the
    // older module's whole image) with its end report twice in a row. The ends of the other
    // transfers go once: a repeated block end looks like the end of a block whose reports were
    // all lost, and no link could tell the two apart.
    ReportFaults& duplicateClosingEnd(bool duplicate = true);

    // The sequence numbers to send, in order, for a transfer of `sequences`. Advances the drop
    // counts, the random generator and the stall count.
    std::vector<int> shape(const std::vector<int>& sequences);
    // True once the stall count has run out.
    bool stalled() const { return m_stallBudget == 0; }
    // How many end reports close a transfer that has not stalled: `closing` for the transfer
    // that closes a capture request.
    int endCopies(bool closing) const { return closing && m_duplicateClosingEnd ? 2 : 1; }

private:
    // True with the given probability; the draw uses the raw 32-bit output of the generator.
    bool chance(double probability);

    std::mt19937 m_random;
    std::map<int, int> m_drops;  // sequence number -> remaining losses (kEveryTime: always)
    double m_dropFraction = 0.0;
    double m_duplicateFraction = 0.0;
    bool m_reorder = false;
    bool m_duplicateClosingEnd = false;
    long m_stallBudget = -1;     // reports still to send before the stall; -1: no stall
};

} // namespace simulator
