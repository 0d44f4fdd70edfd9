/*
 * Turns the received flags of a capture into the runs to re-request and decides when to give it
 * up. markReceived sets the flags that collect reads, and each collect replaces the runs and
 * rewinds the run index. roundEndedWithoutImage compares the current runs with the count stored at
 * the last round's start, so the runs have to be collected again before it is called.
 */
#include "T3SetupCtrl/link/CaptureRuns.h"

#include <algorithm>

CaptureRuns::CaptureRuns(int reportCount)
    : m_received(reportCount, false)
{
}

void CaptureRuns::clear()
{
    std::fill(m_received.begin(), m_received.end(), false);
    m_runs.clear();
    m_runIndex = 0;
}

void CaptureRuns::start(int kind)
{
    m_kind = kind;
    m_state = State::Running;
    m_progressAt = Clock::now();
    m_fruitlessRounds = 0;
}

void CaptureRuns::markReceived(int sequence)
{
    // A duplicate returns before the clock is touched, so repeated reports cannot hold off
    // stalled().
    if (sequence < 0 || sequence >= m_received.size() || m_received[sequence])
        return;
    m_received[sequence] = true;
    m_progressAt = Clock::now();
}

bool CaptureRuns::received(int sequence) const
{
    return sequence >= 0 && sequence < m_received.size() && m_received[sequence];
}

void CaptureRuns::collect(int from, int to, Split split, int length)
{
    m_runs.clear();
    m_runIndex = 0;
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(m_received.size()));
    int i = from;
    while (i < to) {
        if (m_received[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < to && !m_received[j])
            ++j;
        const int last = j - 1;
        int first = i;
        for (;;) {
            // With length 24, a stretch 20..50 becomes 20-23, 24-47 and 48-50 at block ends, but
            // 20-43 and 44-50 by length.
            const int pieceEnd = split == Split::AtBlockEnds ? length * (first / length) + length - 1
                                                             : first + length - 1;
            if (pieceEnd >= last)
                break;
            m_runs.append(CaptureRun{first, pieceEnd});
            first = pieceEnd + 1;
        }
        m_runs.append(CaptureRun{first, last});
        i = j + 1;  // j is received, or the scan has reached `to`
    }
}

int CaptureRuns::missingCount() const
{
    int count = 0;
    for (const CaptureRun& run : m_runs)
        count += run.last - run.first + 1;
    return count;
}

bool CaptureRuns::roundEndedWithoutImage()
{
    const int missing = missingCount();
    // 10 missing, then 7, resets the streak to 0; 7 again makes it 1.
    m_fruitlessRounds = missing < m_missingAtRoundStart ? 0 : m_fruitlessRounds + 1;
    m_missingAtRoundStart = missing;
    return m_fruitlessRounds >= kRetryRounds;
}

bool CaptureRuns::stalled(Clock::time_point now) const
{
    return m_state == State::Running && now - m_progressAt >= std::chrono::milliseconds(kStallMs);
}
