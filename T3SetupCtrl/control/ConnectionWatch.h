#pragma once

#include <QFutureWatcher>

#include <atomic>
#include <functional>

class ModuleLink;

// The connection watch of the setup programs: one task on Qt's global thread pool that runs a
// pass (look for the module, open or release it), then waits five times one second, testing its
// stop flag before each wait and after the last, until it is asked to stop. A stop request is
// thus honoured within one wait plus the pass in progress. What a pass does is the controller's.
class ConnectionWatch {
public:
    // Waits between two passes, and their length in ms: the module is polled about every 5 s,
    // often enough to notice a plug-in, rarely enough to leave the bus to the live view.
    static constexpr int kWaitsBetweenPasses = 5;
    static constexpr int kWaitMs = 1000;

    ConnectionWatch() = default;
    // Asks the task to stop and blocks until it has returned.
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // Clears the stop flag and starts the task, which calls pass on its own thread (whose waits
    // run that thread's event loop). A watch that is still running is left as it is. GUI thread.
    void start(std::function<void()> pass);
    // Asks the task to end; it returns before its next wait or pass. Any thread.
    void requestStop();
    // Blocks the calling thread until the task has returned; at once when none runs. GUI thread.
    void waitForFinished();
    bool isRunning() const;

private:
    void run(const std::function<void()>& pass);

    std::atomic<bool> checkThreadStop{false};
    QFutureWatcher<void> checkThreadWatcher;  // holds the task's future; GUI thread
};

// What one pass of a setup program's watch found, and did with the module.
enum class ConnectionPass {
    Absent,      // not listed, or lost since the last pass; a receive task of the lost connection was stopped
    Opened,      // listed and opened now
    OpenFailed,  // listed, but opening failed: still not connected, the next pass tries again
    Connected,   // listed and open since an earlier pass
};

// The pass both programs' watches make: a module that is not listed ends its connection (the
// receive task is stopped) and the pass waits kAbsentWaitMs before it returns Absent; so does a
// connection the link lost (ModuleLink::moduleLost), though the module is listed again: it was
// unplugged and plugged in between two passes, and the next pass opens it afresh. A listed module
// not yet connected is opened, and connected is set only when that succeeded. Watch task.
ConnectionPass watchModulePass(ModuleLink& link, std::atomic<bool>& connected);
// Wait of a pass that found no module, in ms, before it reports the loss.
constexpr int kAbsentWaitMs = 1000;
