/*
 * Ties the single-instance lock to the application object: the shared memory starts unattached,
 * lock() takes it, and the destructor detaches it.
 */
#include "setup/SingleApplication.h"

#include "setup/InstanceLock.h"

#include <QSharedMemory>

SingleApplication::SingleApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_sharedMemory(new QSharedMemory(kInstanceLockKey, this))
{
}

SingleApplication::~SingleApplication()
{
    if (m_sharedMemory->isAttached())
        m_sharedMemory->detach();
}

bool SingleApplication::lock()
{
    return takeInstanceLock(*m_sharedMemory);
}
