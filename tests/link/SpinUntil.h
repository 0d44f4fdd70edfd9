#pragma once

// Waiting in the GUI thread's event loop for what the link does on its own threads, for the link
// tests over a scripted or a simulated module.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace linktest {

// Longest wait for anything the module and the link do together, in ms; generous for
// sanitizer builds on a loaded machine. Reaching it fails the test, it does not time it.
constexpr int kPatienceMs = 20000;

// Runs the GUI thread's event loop until done() holds or ms have passed; returns done().
// GUI thread only.
inline bool spinUntil(const std::function<bool()>& done, int ms = kPatienceMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

} // namespace linktest
