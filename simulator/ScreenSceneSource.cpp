#include "simulator/ScreenSceneSource.h"

#include "simulator/ImageSceneSource.h"

#include <opencv2/imgproc.hpp>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace simulator {

namespace {

// Runs on the GUI thread: the leftmost screen, grey, at its logical size.
cv::Mat grabLeftmostScreen()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* leftmost = nullptr;
    for (QScreen* screen : screens) {
        if (!leftmost || screen->geometry().left() < leftmost->geometry().left())
            leftmost = screen;
    }
    if (!leftmost)
        return cv::Mat();
    cv::Mat grey = ImageSceneSource::greyCopy(leftmost->grabWindow(0).toImage());
    const QSize logical = leftmost->geometry().size();
    if (!grey.empty() && logical.width() > 0 && logical.height() > 0 &&
        (grey.cols != logical.width() || grey.rows != logical.height()))
        cv::resize(grey, grey, cv::Size(logical.width(), logical.height()), 0.0, 0.0, cv::INTER_AREA);
    return grey;
}

// The hand-over between the asking thread and the GUI thread. Shared, so that a grab that
// completes after the asker gave up writes into a live object.
struct GrabResult {
    std::mutex mutex;  // guards done and image
    std::condition_variable ready;
    bool done = false;
    cv::Mat image;
};

} // namespace

ScreenSceneSource::ScreenSceneSource(int timeoutMs) : m_timeoutMs(timeoutMs) {}

cv::Mat ScreenSceneSource::scene()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication*>(app))
        return cv::Mat();
    if (QThread::currentThread() == app->thread())
        return grabLeftmostScreen();

    auto result = std::make_shared<GrabResult>();
    const bool queued = QMetaObject::invokeMethod(
        app,
        [result] {
            cv::Mat image = grabLeftmostScreen();
            std::lock_guard<std::mutex> lock(result->mutex);
            result->image = image;
            result->done = true;
            result->ready.notify_one();
        },
        Qt::QueuedConnection);
    if (!queued)
        return cv::Mat();
    std::unique_lock<std::mutex> lock(result->mutex);
    if (!result->ready.wait_for(lock, std::chrono::milliseconds(m_timeoutMs), [&] { return result->done; }))
        return cv::Mat();
    return result->image;
}

} // namespace simulator
