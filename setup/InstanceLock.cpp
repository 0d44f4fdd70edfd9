#include "setup/InstanceLock.h"

#include <QSharedMemory>

bool takeInstanceLock(QSharedMemory& memory)
{
    // On Linux the segment outlives a process that crashed while holding it. Attaching and
    // detaching once lets Qt remove such a segment, which nobody is attached to any more; a
    // segment that a running instance holds stays.
    {
        QSharedMemory leftOver;
        leftOver.setNativeKey(memory.nativeKey());
        if (leftOver.attach(QSharedMemory::ReadOnly))
            leftOver.detach();
    }
    if (memory.attach(QSharedMemory::ReadOnly)) {
        memory.detach();
        return false;
    }
    return memory.create(1, QSharedMemory::ReadWrite);
}
