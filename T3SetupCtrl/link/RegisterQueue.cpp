/*
 * Holds one batch and a flag: replace overwrites the batch and sets the flag, flush sends it once
 * and clears the flag.
 */
#include "T3SetupCtrl/link/RegisterQueue.h"

#include "T3SetupCtrl/link/T2Utils.h"

#include <QMutexLocker>

#include <utility>

void RegisterQueue::replace(const QVector<iic_packet>& writes)
{
    QMutexLocker lock(&m_mutex);
    m_writes = writes;
    m_pending = true;
}

void RegisterQueue::flush(const std::function<void(const iic_packet&)>& write, int gapMs)
{
    // write must not call back into this queue, as the held mutex is not recursive.
    QMutexLocker lock(&m_mutex);
    if (!m_pending)
        return;
    for (const iic_packet& entry : std::as_const(m_writes)) {
        write(entry);
        if (gapMs > 0)
            T2Utils::mSleep(static_cast<unsigned long>(gapMs));
    }
    m_pending = false;
}
