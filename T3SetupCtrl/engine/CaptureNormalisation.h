#pragma once

#include <opencv2/core/mat.hpp>

#include <vector>

// Turns the black, white and pattern captures into one image in which the marks are dark on a
// light ground; result is (re)allocated to capture size when it is not. When a capture is not
// 1280 x 720 8-bit, result is 255 everywhere (nothing to recognise). Not reentrant (shared work
// images, allocated on the first call and kept); GUI thread.
void AC_GeneratePatternResultImage(const cv::Mat& black, const cv::Mat& white, const cv::Mat& pattern,
                                   cv::Mat& result);
// 255-bin histogram (grey values 0 to 254; 255 is not counted) of an 8-bit image into hist, a
// 255 x 1 single-precision column that calcHist (re)allocates. Any thread; nothing shared.
void calcHistogram(const cv::Mat& image, cv::Mat& hist);
// Appends the grey thresholds under which the recognisers binarise the image, in trying order
// (none for an empty or non-8-bit image). Any thread; no shared state.
void selectThresholdUsingHistogram(const cv::Mat& image, std::vector<int>& candidates, bool refine);
