/*
 * Polls for the module on a pool thread until an atomic flag stops the loop. The future watcher
 * tells whether that task still runs and lets the owner block until it ends. The pass function
 * compares the link's state with the shared connected flag and opens or releases the module
 * accordingly.
 */
#include "T3SetupCtrl/control/ConnectionWatch.h"

#include "T3SetupCtrl/link/LongRunningTask.h"
#include "T3SetupCtrl/link/ModuleLink.h"
#include "T3SetupCtrl/link/T2Utils.h"

#include <utility>

ConnectionWatch::~ConnectionWatch()
{
    // The task uses this object's members, so it must have returned before they are destroyed.
    requestStop();
    waitForFinished();
}

void ConnectionWatch::start(std::function<void()> pass)
{
    if (isRunning())
        return;
    // Cleared before the task starts, or a restarted watch would see the old stop request and
    // return without a pass.
    checkThreadStop = false;
    // The task runs as long as the program.
    checkThreadWatcher.setFuture(startLongRunningTask([this, pass = std::move(pass)] { run(pass); }));
}

void ConnectionWatch::requestStop()
{
    checkThreadStop = true;
}

void ConnectionWatch::waitForFinished()
{
    checkThreadWatcher.waitForFinished();
}

bool ConnectionWatch::isRunning() const
{
    return checkThreadWatcher.isRunning();
}

void ConnectionWatch::run(const std::function<void()>& pass)
{
    for (;;) {
        if (checkThreadStop)
            return;
        pass();
        for (int i = 0; i < kWaitsBetweenPasses; ++i) {
            if (checkThreadStop)
                return;
            T2Utils::mSleep(kWaitMs);
        }
    }
}

ConnectionPass watchModulePass(ModuleLink& link, std::atomic<bool>& connected)
{
    const bool listed = link.GetNumCamera(!connected);
    if (!listed || (connected && link.moduleLost())) {
        // Only an open connection has a receive task to stop.
        if (connected)
            link.DeleteThread();
        connected = false;
        T2Utils::mSleep(kAbsentWaitMs);
        return ConnectionPass::Absent;
    }
    if (connected)
        return ConnectionPass::Connected;
    if (!link.readDevHandle())
        return ConnectionPass::OpenFailed;
    connected = true;
    return ConnectionPass::Opened;
}
