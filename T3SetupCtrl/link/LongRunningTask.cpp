#include "T3SetupCtrl/link/LongRunningTask.h"

#include <mutex>

namespace {

// Guards the read and the write of the limit, which the pool does not make one operation.
std::mutex poolLimitMutex;

}  // namespace

void changeGlobalPoolLimit(int threads)
{
    const std::lock_guard<std::mutex> lock(poolLimitMutex);
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(pool->maxThreadCount() + threads);
}
