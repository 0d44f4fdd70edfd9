#include "simulator/PatternDiscs.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace simulator {

namespace {

// The centroid of the screen positions of the weighted camera pixels of a blob (box-relative).
cv::Point2d screenCentroid(const cv::Mat& weights, cv::Point origin,
                           const std::function<cv::Point2d(cv::Point2d)>& toScreen)
{
    cv::Point2d sum(0.0, 0.0);
    double total = 0.0;
    for (int y = 0; y < weights.rows; ++y) {
        for (int x = 0; x < weights.cols; ++x) {
            const double w = weights.at<unsigned char>(y, x);
            if (w <= 0.0)
                continue;
            const cv::Point2d p = toScreen(cv::Point2d(origin.x + x, origin.y + y));
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            sum += w * p;
            total += w;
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
        // The blob's own pixels, weighted by how much darker the pattern is there: the centroid
        // does not depend on where the level cuts the blurred rim.
        const cv::Rect box = cv::boundingRect(contour);
        cv::Mat mask = cv::Mat::zeros(box.size(), CV_8UC1);
        cv::drawContours(mask, std::vector<std::vector<cv::Point>>{contour}, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8,
                         cv::noArray(), 0, -box.tl());
        if (cv::countNonZero(mask) < kMinDiscArea)
            continue;
        cv::Mat weights;
        difference(box).copyTo(weights, mask);
        const cv::Moments m = cv::moments(weights, false);
        if (m.m00 <= 0.0)
            continue;
        if (toScreen)
            centres.push_back(screenCentroid(weights, box.tl(), toScreen));
        else
            centres.emplace_back(box.x + m.m10 / m.m00, box.y + m.m01 / m.m00);
    }
    return centres;
}

}  // namespace simulator
