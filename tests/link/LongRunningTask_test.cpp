#include "T3SetupCtrl/link/LongRunningTask.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// As on a two-core machine: the pool's own two threads. The receive task and the watch hold a
// thread each for as long as they run, and Qt's short pieces of work still get one.
TEST(LongRunningTask, TasksThatLastLeaveThePoolItsThreadsForShortWork)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int limit = pool->maxThreadCount();
    pool->setMaxThreadCount(2);

    std::atomic<bool> stop{false};
    auto lasting = [&stop] {
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    QFuture<void> receive = startLongRunningTask(lasting);
    QFuture<void> watch = startLongRunningTask(lasting);
    QSemaphore piecesDone;
    for (int piece = 0; piece < 2; ++piece)
        pool->start([&piecesDone] { piecesDone.release(); });
    EXPECT_TRUE(piecesDone.tryAcquire(2, 10000)) << "the short work never ran";

    stop = true;
    receive.waitForFinished();
    watch.waitForFinished();
    EXPECT_EQ(pool->maxThreadCount(), 2) << "the limit is back where the tasks found it";
    pool->setMaxThreadCount(limit);
}
