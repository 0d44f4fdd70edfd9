/*
 * Keeps one grey picture behind a mutex and hands out copies of it. Constructors and setters both
 * pass their input through greyCopy, so the stored picture is either CV_8UC1 or empty.
 */
#include "simulator/ImageSceneSource.h"

#include <opencv2/imgproc.hpp>

namespace simulator {

cv::Mat ImageSceneSource::greyCopy(const cv::Mat& image)
{
    if (image.empty() || image.depth() != CV_8U)
        return cv::Mat();
    cv::Mat grey;
    switch (image.channels()) {
    case 1:
        return image.clone();
    case 3:
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        return grey;
    case 4:
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
        return grey;
    default:
        return cv::Mat();
    }
}

cv::Mat ImageSceneSource::greyCopy(const QImage& image)
{
    if (image.isNull())
        return cv::Mat();
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the buffer of grey, which ends with this function, hence the clone. The
    // stride is passed because Qt pads rows to 4 bytes: a 5-pixel row takes 8.
    const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    return view.clone();
}

ImageSceneSource::ImageSceneSource(const cv::Mat& image) : m_image(greyCopy(image)) {}

ImageSceneSource::ImageSceneSource(const QImage& image) : m_image(greyCopy(image)) {}

void ImageSceneSource::setImage(const cv::Mat& image)
{
    // Converted before locking, so that readers wait only for the assignment.
    cv::Mat grey = greyCopy(image);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = grey;
}

void ImageSceneSource::setImage(const QImage& image)
{
    cv::Mat grey = greyCopy(image);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = grey;
}

cv::Mat ImageSceneSource::scene()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image.clone();
}

} // namespace simulator
