#pragma once

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <QMutex>
#include <QVector>

#include <functional>

// The camera register writes waiting for the end of the next live frame, for both module links:
// the last batch queued replaces any batch not yet sent, so only the last brightness chosen
// before a frame end is written. Any thread; queuing waits while a flush sends the previous batch.
class RegisterQueue {
public:
    // Replaces the waiting batch by these writes, in the order they are to be sent.
    void replace(const QVector<iic_packet>& writes);
    // Sends the waiting batch, if any, through write, one after another with gapMs between them
    // and after the last (0: no pause); the entries stay, but are not sent again. Receive task.
    void flush(const std::function<void(const iic_packet&)>& write, int gapMs);

private:
    // m_mutex guards m_pending and m_writes; flush holds it for the whole batch, waits included.
    QMutex m_mutex;
    bool m_pending = false;
    QVector<iic_packet> m_writes;
};
