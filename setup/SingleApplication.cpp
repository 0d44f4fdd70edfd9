#include "setup/SingleApplication.h"

#include <QSharedMemory>

namespace {
const char* const kLockKey = "Orlim3";
}

SingleApplication::SingleApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_sharedMemory(new QSharedMemory(kLockKey, this))
{
}

SingleApplication::~SingleApplication()
{
    if (m_sharedMemory->isAttached())
        m_sharedMemory->detach();
}

bool SingleApplication::lock()
{
    // On Linux the segment outlives a process that crashed while holding it. Attaching and
    // detaching once lets Qt remove such a segment, which nobody is attached to any more; a
    // segment that a running instance holds stays.
    {
        QSharedMemory leftOver(kLockKey);
        if (leftOver.attach(QSharedMemory::ReadOnly))
            leftOver.detach();
    }
    if (m_sharedMemory->attach(QSharedMemory::ReadOnly)) {
        m_sharedMemory->detach();
        return false;
    }
    return m_sharedMemory->create(1, QSharedMemory::ReadWrite);
}
