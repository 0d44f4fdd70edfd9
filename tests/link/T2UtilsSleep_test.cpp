#include "T3SetupCtrl/link/T2Utils.h"

#include <QCoreApplication>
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
