#pragma once

#include <opencv2/core/mat.hpp>

#include <vector>

// One binarise-and-trace pass of the disc searches. Any thread; reads only its arguments.
namespace older {

// The searches try these thresholds, grey levels of image 1, from the brightest down.
constexpr int kFirstThreshold = 150;
constexpr int kLastThreshold = 5;
constexpr int kThresholdStep = 5;
constexpr int kThresholdCount = (kFirstThreshold - kLastThreshold) / kThresholdStep + 1;  // 30
constexpr int thresholdAt(int pass)
{
    return kFirstThreshold - pass * kThresholdStep;
}

// A traced contour that has the camera-space size of a disc, and the centroid of its area.
struct DiscCandidate {
    std::vector<cv::Point> contour;
    double cx, cy;
};

// Binarises image (8-bit, 1280 x 720) above threshold, traces every contour (outer borders and
// holes alike, in the tracer's order) and returns those whose box is 24 to 160 pixels on both axes
// and whose area is 200 to 20,000 square pixels.
std::vector<DiscCandidate> findDiscCandidates(const cv::Mat& image, int threshold);

}  // namespace older
