#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <functional>
#include <vector>

namespace simulator {

// Area of a disc blob in camera pixels, at the least: the older window's small discs cover some
// hundreds of camera pixels, sensor noise a few.
constexpr double kMinDiscArea = 40.0;

// The dark discs of a pattern screen as the module's camera sees them: the centroids of the blobs
// where the white capture is brighter than the pattern capture (Otsu's level of the difference),
// in camera pixels, or, with toScreen, of the blobs' pixels mapped onto the screen (the centroid
// of a disc's image is not the image of the disc's centre: perspective and the lens move it by a
// few pixels). Empty for captures that are not the same CV_8UC1 size. Pure; any thread.
std::vector<cv::Point2d> discsSeen(const cv::Mat& white, const cv::Mat& pattern,
                                   const std::function<cv::Point2d(cv::Point2d)>& toScreen = {});

}  // namespace simulator
