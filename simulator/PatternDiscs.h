#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <functional>
#include <vector>

namespace simulator {

// Area of a disc blob in camera pixels, at the least: the older window's small discs cover some
// hundreds of camera pixels, sensor noise a few.
constexpr double kMinDiscArea = 40.0;

// Where the module's camera sees the dark discs of a pattern screen, in screen pixels: the blobs
// where the white capture is brighter than the pattern capture (Otsu's level of the difference),
// each the area centroid on the screen of its camera pixels mapped there by toScreen. Empty for
// captures that are not the same CV_8UC1 size. Pure; any thread.
std::vector<cv::Point2d> discsSeen(const cv::Mat& white, const cv::Mat& pattern,
                                   const std::function<cv::Point2d(cv::Point2d)>& toScreen);

}  // namespace simulator
