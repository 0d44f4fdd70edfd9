#pragma once

#include <opencv2/core/mat.hpp>

#include <QImage>

#include <mutex>

namespace simulator {

// What the module's camera looks at: the image on the leftmost screen, in window pixels.
class SceneSource {
public:
    virtual ~SceneSource() = default;
    // The current scene as a CV_8UC1 image of the window (W x H), owned by the caller; an empty
    // image when there is nothing to see (the camera then sees the dark room). Any thread.
    virtual cv::Mat scene() = 0;
};

// A fixed picture handed in by a test; it can be replaced at any time.
// Colour pictures are turned grey (ITU-R 601 weights, as OpenCV and Qt both do).
class ImageSceneSource : public SceneSource {
public:
    ImageSceneSource() = default;
    explicit ImageSceneSource(const cv::Mat& image);
    explicit ImageSceneSource(const QImage& image);

    // Replace the picture (copied). A cv::Mat must be 8-bit with 1, 3 (BGR) or 4 (BGRA)
    // channels; anything else, or an empty image, makes the scene empty. Any thread.
    void setImage(const cv::Mat& image);
    void setImage(const QImage& image);

    cv::Mat scene() override;

private:
    std::mutex m_mutex;  // guards m_image
    cv::Mat m_image;
};

// The leftmost screen (the one with the smallest geometry left edge), grabbed with Qt and
// turned grey, scaled to the screen's logical size (window pixels) when its pixel ratio is not 1.
// Qt grabs only on the GUI thread: from another thread the grab is queued to the application's
// thread and waited for up to the time-out; the GUI thread serves it even while it sits in a
// nested wait loop. No QGuiApplication, no screen, or a time-out gives an empty scene.
class ScreenSceneSource : public SceneSource {
public:
    // Default wait for the GUI thread, ms: a grab takes a few ms, a busy GUI thread (recognition
    // runs on it) may not serve it for seconds, and the module's exposure must not wait that long.
    static constexpr int kDefaultTimeoutMs = 500;

    explicit ScreenSceneSource(int timeoutMs = kDefaultTimeoutMs);
    cv::Mat scene() override;

private:
    int m_timeoutMs;
};

} // namespace simulator
