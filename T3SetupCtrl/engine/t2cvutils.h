#pragma once

#include <opencv2/core/mat.hpp>

#include <vector>

// Pixel access and whole-image operations on 8-bit 1280 x 720 captures. Nothing here keeps state;
// any thread, on images the caller owns.
namespace t2cvutils {

constexpr int kCaptureWidth = 1280;
constexpr int kCaptureHeight = 720;

// No bounds test: the caller keeps row below 720 and col below 1280.
unsigned char cvGet2DMono(const cv::Mat& image, int row, int col);
void cvSet2DMono(cv::Mat& image, int row, int col, unsigned char value);
// The whole-image operations walk exactly 720 rows of 1280 columns: every image handed to them is
// an allocated 8-bit image at least that large (not checked). out may be one of the inputs.
// out = a - b where a > b, else 0.
void cvDiffrenceImageMono(const cv::Mat& a, const cv::Mat& b, cv::Mat& out);
// out = 0 where den = 0, else min(255, floor(256 num / (den + 1))).
void cvDivideImageMono(const cv::Mat& num, const cv::Mat& den, cv::Mat& out);
// Sets to 0 every pixel of image whose mask pixel is 0.
void cvMultiplyImageBin(const cv::Mat& mask, cv::Mat& image);
// Centroid of the area that a closed contour encloses; (0, 0) when it encloses no area.
void FindCenterOfContour(const std::vector<cv::Point>& points, double* cx, double* cy);

} // namespace t2cvutils
