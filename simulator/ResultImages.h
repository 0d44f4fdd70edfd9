#pragma once

#include <opencv2/core/mat.hpp>

namespace simulator {

// The two images that the older module prepares on CMD_AC_RESULT_GENERATE from its black, white
// and pattern captures, for the host to fetch as image kinds 1 and 2.
struct ResultImages {
    cv::Mat pattern;  // kind 1: white minus pattern (0 where the pattern is not darker): bright discs
    cv::Mat screen;   // kind 2: 255 where the projector lights the screen (white well above black), else 0
};

// Grey levels by which white must exceed black, at the least, for a pixel to count as screen.
constexpr double kMinScreenContrast = 16.0;

// Both images as 1280 x 720 CV_8UC1, continuous (row by row, as the module sends them). The
// screen is where white minus black exceeds Otsu's level of that difference and
// kMinScreenContrast, so that a capture of the dark room shows no screen. Returns false, leaving
// *out alone, when a capture is not 1280 x 720 CV_8UC1. Any thread; keeps nothing.
bool generateResultImages(const cv::Mat& black, const cv::Mat& white, const cv::Mat& pattern, ResultImages* out);

}  // namespace simulator
