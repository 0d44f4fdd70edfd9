#pragma once

#include <opencv2/core/types.hpp>

// Index classes of the 16-disc grid and the camera-space grid boxes. Pure; any thread.
namespace older {

// Centre discs 5, 6, 9, 10, 13, 14: drawn with the smaller radius and found first.
bool isCenterPattern(int i);
// Far corners 0 and 3, the two ends of row 0 (the row farthest from the camera).
bool isFarCornerPattern(int i);
// Grid index 0 to 15 of a camera point by the box fractions of the screen rectangle (the first
// index whose box holds it, bounds included); -1 when no box holds it.
int SortPoint_New(const cv::Rect& rect, double x, double y);

}  // namespace older
