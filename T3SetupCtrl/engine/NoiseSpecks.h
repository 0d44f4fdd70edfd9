#pragma once

#include <opencv2/core/mat.hpp>

// Clears the noise specks of a two-level image (8-bit, 0 / 255): first the bright 8-connected
// components, then, in the image that leaves, the dark 4-connected holes (components not touching
// the image's edge), each when its bounding box is at most 12 x 12 pixels. Every other contour
// that cv::findContours gives (RETR_CCOMP, CHAIN_APPROX_SIMPLE) keeps its points and its place in
// the order, so a circle pass skips the tens of thousands of speck contours of a noisy capture and
// finds the same circles. Works on the image's runs of equal pixels, in buffers that it frees
// before it returns; any thread, on an image the caller owns.
void dropNoiseSpecks(cv::Mat& binary);
