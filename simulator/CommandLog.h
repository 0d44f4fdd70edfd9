#pragma once

#include <QFile>
#include <QString>

#include <cstdint>
#include <mutex>

namespace simulator {

// A text file of every report the simulated modules received, one line each:
// "<process id> <module> <interface> 0x<code>" with " copy" for the older module's second copy.
// Several programs may log into one file at once: each line is appended in one write, so the
// lines of two processes interleave whole. Every function may be called from any thread.
class CommandLog {
public:
    // Something other than a regular file at path (a FIFO would block the program) is not opened:
    // one warning line, and no lines are kept.
    explicit CommandLog(const QString& path);

    // Appends one line; a log that cannot be opened or written warns once and drops the lines.
    void record(const char* module, const char* interface, std::uint32_t code, bool copy);

private:
    std::mutex m_mutex;  // guards m_file and m_warned
    QFile m_file;
    bool m_warned = false;
};

}  // namespace simulator
