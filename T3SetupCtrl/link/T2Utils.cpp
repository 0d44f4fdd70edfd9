#include "T3SetupCtrl/link/T2Utils.h"

#include "T3SetupCtrl/link/T3Types.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace {

std::atomic<T2Utils::WaitObserver> waitObserver{nullptr};

}  // namespace

void T2Utils::setWaitObserver(WaitObserver observer)
{
    waitObserver = observer;
}

void T2Utils::mSleep(unsigned long ms)
{
    if (const WaitObserver observer = waitObserver.load())
        observer(ms);
    QEventLoop loop;
    // A timer of the wait's own, gone with it: a wait that ends early leaves no timer pending.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The count is handed over as a signed 32-bit int, that is its low 32 bits.
    timer.start(static_cast<int>(ms));
    loop.exec();
    // Once the application has been told to quit, the thread's event loops return at once until
    // its main loop has returned. The wait still lasts its time, blocked, so that what the caller
    // waits for (the module, a task that ends) gets it, and a polling loop does not spin.
    if (timer.isActive()) {
        const qint64 left = static_cast<qint64>(timer.remainingTime());
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
    }
}

void T2Utils::getWindowRect(QRect* out)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int n = static_cast<int>(screens.size());
    std::vector<QRect> rects(static_cast<size_t>(std::max(n, 2)));
    for (int i = 0; i < n; ++i)
        rects[static_cast<size_t>(i)] = screens[i]->geometry();  // whole screen, not its free area
    // Left to right; equal left edges are never swapped, so the lower-numbered screen stays first.
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (rects[static_cast<size_t>(i)].left() > rects[static_cast<size_t>(j)].left())
                std::swap(rects[static_cast<size_t>(i)], rects[static_cast<size_t>(j)]);
        }
    }
    out[0] = rects[0];
    out[1] = rects[1];
}

void T2Utils::getWindowRectOfFirstTwoScreens(QRect* out)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    out[0] = screens.size() > 0 ? screens[0]->geometry() : QRect();
    out[1] = screens.size() > 1 ? screens[1]->geometry() : QRect();
    // Only a real second screen may come first: a lone screen right of x = 0 stays in out[0].
    if (screens.size() > 1 && out[1].left() < out[0].left())
        std::swap(out[0], out[1]);
}

double T2Utils::getDpiRatio(QRect* /*rect*/)
{
    return 1.0;
}

namespace {

// Reference screen of all mark scaling, and the mark sizes on it, in pixels.
constexpr double kRefWidth = 1280.0;
constexpr double kRefHeight = 800.0;
constexpr double kRefLarge = 50.0;
constexpr double kRefSmall = 40.0;

int roundHalfUp(double v)
{
    return static_cast<int>(v + 0.5);
}

} // namespace

void T2Utils::getAutoCalPatternSize(int w, int h, int* large, int* small)
{
    *large = std::max(roundHalfUp(w * kRefLarge / kRefWidth), roundHalfUp(h * kRefLarge / kRefHeight));
    *small = std::max(roundHalfUp(w * kRefSmall / kRefWidth), roundHalfUp(h * kRefSmall / kRefHeight));
}

double T2Utils::getCalPatternMargin(int w, int h, bool autoLayout)
{
    const bool aspect16x10 = w * 800 == h * 1280;
    // The 25-mark manual grid reaches almost to the edges.
    if (!autoLayout && MAX_CORNERS_WIDE_MC == 25)
        return aspect16x10 ? w * 10 / kRefWidth : 10.0;
    if (aspect16x10)
        return w * 70 / kRefWidth;
    int large = 0;
    int small = 0;
    getAutoCalPatternSize(w, h, &large, &small);
    if (w <= 1280)
        return large + 10.0;
    return w * 20 / kRefWidth + large;
}
