#include "simulator/PatternDiscs.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace simulator {

namespace {

// Screen area that camera pixel p covers: the determinant of the map's differences across it.
double screenArea(cv::Point2d p, const std::function<cv::Point2d(cv::Point2d)>& toScreen)
{
    const cv::Point2d across = toScreen(p + cv::Point2d(0.5, 0.0)) - toScreen(p - cv::Point2d(0.5, 0.0));
    const cv::Point2d down = toScreen(p + cv::Point2d(0.0, 0.5)) - toScreen(p - cv::Point2d(0.0, 0.5));
    return std::abs(across.x * down.y - across.y * down.x);
}

// The area centroid on the screen of a blob's camera pixels (mask, box-relative). Each pixel counts
// with the screen area it covers: camera pixels lie denser on the screen's far side and toward the
// lens centre, and a plain mean of their screen positions leans there (1 to 4 px over a disc).
// The pixels are not weighted by their brightness: the lens fall-off would pull each disc toward
// the lens centre.
cv::Point2d screenCentroid(const cv::Mat& mask, cv::Point origin,
                           const std::function<cv::Point2d(cv::Point2d)>& toScreen)
{
    cv::Point2d sum(0.0, 0.0);
    double total = 0.0;
    for (int y = 0; y < mask.rows; ++y) {
        for (int x = 0; x < mask.cols; ++x) {
            if (mask.at<unsigned char>(y, x) == 0)
                continue;
            const cv::Point2d camera(origin.x + x, origin.y + y);
            const cv::Point2d p = toScreen(camera);
            const double area = screenArea(camera, toScreen);
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(area))
                continue;
            sum += area * p;
            total += area;
        }
    }
    return total > 0.0 ? sum / total : cv::Point2d(NAN, NAN);
}

}  // namespace

std::vector<cv::Point2d> discsSeen(const cv::Mat& white, const cv::Mat& pattern,
                                   const std::function<cv::Point2d(cv::Point2d)>& toScreen)
{
    std::vector<cv::Point2d> centres;
    if (white.empty() || white.size() != pattern.size() || white.type() != CV_8UC1 || pattern.type() != CV_8UC1)
        return centres;
    cv::Mat difference;
    cv::subtract(white, pattern, difference);
    cv::Mat discs;
    cv::threshold(difference, discs, 0.0, 255.0, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(discs, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    for (const std::vector<cv::Point>& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        cv::Mat mask = cv::Mat::zeros(box.size(), CV_8UC1);
        cv::drawContours(mask, std::vector<std::vector<cv::Point>>{contour}, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8,
                         cv::noArray(), 0, -box.tl());
        if (cv::countNonZero(mask) < kMinDiscArea)
            continue;
        const cv::Point2d centre = screenCentroid(mask, box.tl(), toScreen);
        if (std::isfinite(centre.x) && std::isfinite(centre.y))
            centres.push_back(centre);
    }
    return centres;
}

}  // namespace simulator
