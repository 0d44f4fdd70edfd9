#pragma once

#include <QVector>

#include <chrono>
#include <cstdint>

// A run of missing capture reports, both sequence numbers inclusive.
struct CaptureRun {
    int first = 0;
    int last = 0;
};

// Where a calibration capture stands, for both module links: the received flag of every report,
// the runs still missing and the one being re-requested, the image kind, and the bounds that end
// a capture which cannot complete (re-request rounds that bring nothing, time without progress).
// How runs are cut and when they are asked for is each link's own. Plain bookkeeping, not
// thread-safe: the link holds it under its image lock.
class CaptureRuns {
public:
    using Clock = std::chrono::steady_clock;

    // Re-request rounds in a row that bring none of the missing reports before a capture is given
    // up: a fruitless round costs two report times; chance losses do not repeat 16 times.
    static constexpr int kRetryRounds = 16;
    // Time without progress (a new report, a block request) before a capture is given up, in ms:
    // six read time-outs, far beyond the module's answer to any request.
    static constexpr int kStallMs = 3000;

    // How collect() cuts a stretch of missing reports into runs.
    enum class Split {
        AtBlockEnds,  // no run crosses a multiple of `length` (the newer module's blocks of 24)
        ByLength,     // runs of at most `length`, counted from the stretch's first report
    };

    // Idle before the first request and once complete, Running from a request to its image,
    // Failed from the give-up to the next request (its late reports are then dropped).
    enum class State { Idle, Running, Failed };

    explicit CaptureRuns(int reportCount);

    int reportCount() const { return m_received.size(); }
    // Clears the received flags and the runs; the run index goes to 0.
    void clear();
    // A capture of `kind` starts (or moves on to its next block): Running, progress now, no
    // fruitless round counted.
    void start(int kind);
    // Complete: Idle. Given up: Failed.
    void finish() { m_state = State::Idle; }
    void fail() { m_state = State::Failed; }
    State state() const { return m_state; }
    int kind() const { return m_kind; }

    // Sets the received flag of `sequence` (ignored outside 0..reportCount-1); a new flag counts
    // as progress.
    void markReceived(int sequence);
    bool received(int sequence) const;

    // Rebuilds the runs over the sequence numbers from..to-1 (clamped to the capture); the run
    // index goes to 0.
    void collect(int from, int to, Split split, int length);
    const QVector<CaptureRun>& runs() const { return m_runs; }
    int runIndex() const { return m_runIndex; }
    void setRunIndex(int index) { m_runIndex = index; }
    // Whether the run index points at a run.
    bool runPending() const { return m_runIndex >= 0 && m_runIndex < m_runs.size(); }
    // The run at the run index; only while runPending().
    const CaptureRun& currentRun() const { return m_runs[m_runIndex]; }
    // Reports in the runs.
    int missingCount() const;

    // A round of re-requests begins over the current runs.
    void beginRound() { m_missingAtRoundStart = missingCount(); }
    // A round has ended and the runs were collected again (some still missing): counts the round
    // as fruitless when it brought none of them and begins the next one. True when the capture
    // is to be given up (kRetryRounds fruitless rounds in a row).
    bool roundEndedWithoutImage();
    // Whether a running capture has made no progress for kStallMs.
    bool stalled(Clock::time_point now) const;

    // The total-size field of the last capture data report ever received (0 before the first).
    std::uint32_t totalSize() const { return m_totalSize; }
    void setTotalSize(std::uint32_t size) { m_totalSize = size; }

private:
    QVector<bool> m_received;
    QVector<CaptureRun> m_runs;
    int m_runIndex = 0;
    int m_kind = 0;
    State m_state = State::Idle;
    Clock::time_point m_progressAt;  // last new report or block request
    int m_missingAtRoundStart = 0;   // reports missing when the round began
    int m_fruitlessRounds = 0;       // rounds in a row that brought none of them
    std::uint32_t m_totalSize = 0;
};
