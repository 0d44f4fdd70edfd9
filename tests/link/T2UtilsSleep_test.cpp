#include "T3SetupCtrl/link/T2Utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(T2UtilsSleep, ZeroHandlesEventsAlreadyPending)
{
    bool delivered = false;
    QMetaObject::invokeMethod(qApp, [&] { delivered = true; }, Qt::QueuedConnection);
    T2Utils::mSleep(0);
    EXPECT_TRUE(delivered);
}

TEST(T2UtilsSleep, SignalQueuedFromAnotherThreadIsDeliveredDuringTheWait)
{
    std::atomic<bool> delivered{false};
    std::thread sender([&] {
        QMetaObject::invokeMethod(qApp, [&] { delivered = true; }, Qt::QueuedConnection);
    });
    T2Utils::mSleep(300);
    sender.join();
    EXPECT_TRUE(delivered.load());
}

TEST(T2UtilsSleep, OuterWaitReturnsOnlyAfterANestedWaitEnds)
{
    bool innerDone = false;
    QTimer::singleShot(5, qApp, [&] {
        T2Utils::mSleep(200);
        innerDone = true;
    });
    T2Utils::mSleep(20);
    EXPECT_TRUE(innerDone);
}

// The main window's close tells the application to quit while the program may still be inside
// a wait (a calibration starting), and the closing waits for the module after that: the waits
// still last their time, and a loop of them does not spin.
TEST(T2UtilsSleep, AWaitOnceTheApplicationIsQuittingStillLastsItsTime)
{
    qint64 waited = -1;
    QTimer::singleShot(0, qApp, [&] {
        QCoreApplication::exit(0);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 4; ++i)
            T2Utils::mSleep(50);
        waited = clock.elapsed();
    });
    // Returns once the slot has run, and leaves the application ready for the next test.
    QCoreApplication::exec();
    EXPECT_GE(waited, 200);
}
