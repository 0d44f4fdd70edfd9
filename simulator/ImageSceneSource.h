#pragma once

#include "simulator/SceneSource.h"

#include <opencv2/core/mat.hpp>

#include <QImage>

#include <mutex>

namespace simulator {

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

    // A grey CV_8UC1 copy of a picture, owned by the caller, by the rules of setImage; empty for
    // a picture it does not take. Any thread. The screen grab turns its pictures grey the same way.
    static cv::Mat greyCopy(const cv::Mat& image);
    static cv::Mat greyCopy(const QImage& image);

private:
    std::mutex m_mutex;  // guards m_image
    cv::Mat m_image;
};

} // namespace simulator
