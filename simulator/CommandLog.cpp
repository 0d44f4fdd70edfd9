#include "simulator/CommandLog.h"

#include "T3SetupCtrl/link/PathKind.h"

#include <QCoreApplication>

#include <cstdio>

namespace simulator {

CommandLog::CommandLog(const QString& path)
    : m_file(path)
{
    // Opening a FIFO for writing would wait for a reader, and no device is a log.
    if (pathKind(path) == PathKind::Other) {
        std::fprintf(stderr, "the simulated module writes no command log to %s: it is not a regular file\n",
                     qPrintable(path));
        m_warned = true;
        return;
    }
    // Unbuffered: each line reaches the file in the one write that appends it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "the simulated module cannot write its command log to %s\n", qPrintable(path));
        m_warned = true;
    }
}

void CommandLog::record(const char* module, const char* interface, std::uint32_t code, bool copy)
{
    const QByteArray line = QString::asprintf("%lld %s %s 0x%04X%s\n", QCoreApplication::applicationPid(), module,
                                              interface, code, copy ? " copy" : "")
                                .toLatin1();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file.isOpen())
        return;
    if (m_file.write(line) != line.size() && !m_warned) {
        std::fprintf(stderr, "the simulated module cannot write its command log to %s\n", qPrintable(m_file.fileName()));
        m_warned = true;
    }
}

}  // namespace simulator
