/*
 * Turns one grey image into disc candidates: binarise, trace, then filter by box and area before
 * the centroid is computed for the survivors.
 */
#include "setup-older/engine/DiscCandidates.h"

#include "T3SetupCtrl/engine/t2cvutils.h"

#include <opencv2/imgproc.hpp>

namespace older {

namespace {

// Camera-space size of a disc, camera pixels: every disc of every window size lands in these.
constexpr int kBoxMinimum = 24;
constexpr int kBoxMaximum = 160;
constexpr double kAreaMinimum = 200.0;
constexpr double kAreaMaximum = 20000.0;

}  // namespace

std::vector<DiscCandidate> findDiscCandidates(const cv::Mat& image, int threshold)
{
    cv::Mat binary;
    cv::threshold(image, binary, threshold, 255.0, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    // Two-level retrieval returns holes as contours of their own, so a bright ring can yield two
    // candidates. Dropping the inner points of straight runs changes neither box nor area.
    cv::findContours(binary, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);

    std::vector<DiscCandidate> found;
    for (std::vector<cv::Point>& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        if (box.width < kBoxMinimum || box.width > kBoxMaximum || box.height < kBoxMinimum || box.height > kBoxMaximum)
            continue;
        const double area = cv::contourArea(contour);
        if (area < kAreaMinimum || area > kAreaMaximum)
            continue;
        // The contour is moved out of the list, so box and area have to be taken before this.
        DiscCandidate c{std::move(contour), 0.0, 0.0};
        t2cvutils::FindCenterOfContour(c.contour, &c.cx, &c.cy);
        found.push_back(std::move(c));
    }
    return found;
}

}  // namespace older
