#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Changes the thread limit of Qt's global pool by `threads` (up or down); callers on different
// threads do not lose each other's change. Any thread.
void changeGlobalPoolLimit(int threads);

// Starts a task that lasts as long as a connection or the program (the link's receive task, the
// connection watch) on Qt's global pool, whose limit grows by one thread for as long as the task
// runs. Qt splits its own image work (conversions and scaling for the windows' paints) into pieces
// on that pool and waits for them: a task that held one of the pool's own threads could leave none
// for them (two threads on a two-core machine), and the GUI thread waited forever. Any thread.
template <class Task> QFuture<void> startLongRunningTask(Task task)
{
    changeGlobalPoolLimit(+1);
    return QtConcurrent::run(QThreadPool::globalInstance(), [task = std::move(task)]() mutable {
        task();
        changeGlobalPoolLimit(-1);
    });
}
