#pragma once

#include <opencv2/core/mat.hpp>

// Copies a 1280 x 720 calibration image as the module link hands it over (bytesPerPixel bytes per
// pixel, of which the first is the grey value, rows of 1280 pixels top row first) into target,
// which becomes 1280 x 720 CV_8UC1 when it is not. Shared by both programs' controllers; buf must
// hold 921,600 x bytesPerPixel bytes (1 to 4). Any thread; target belongs to the caller.
void copyGreyImage(const unsigned char* buf, int bytesPerPixel, cv::Mat& target);
