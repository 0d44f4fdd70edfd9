#pragma once

#include <opencv2/core/types.hpp>

// Point records of the engine: camera points are pixels of the 1280 x 720 capture, window points
// pixels of the full-screen calibration window.
using CvPointF = cv::Point2f;
using Point2D32f = cv::Point2f;
using CvPointD = cv::Point2d;
