#pragma once

#include <opencv2/core/mat.hpp>

#include <vector>

// One detected fiducial: its id in the TAG16h5 family and its outline, in the image that was
// searched: the closed, 8-connected integer contour of the marker's dark outer boundary as the
// pixels lie (so curved where the lens bends the marker's edges), or, where no such contour
// matches the detected square, dense integer points along the straight edges between the corners.
struct Marker {
    int id = -1;
    std::vector<cv::Point> contour;
};

// What the searched image holds, which decides the detector's thresholding and how the outline is
// found.
enum class MarkerImage {
    Grey,      // the grey capture itself
    TwoLevel,  // a binarisation: every pixel 0 or 255
};

// The outline of a detected square (corners in the image's pixel coordinates, in the detector's
// order) in the image that was searched: the outer contour of the dark pixels in a region a few
// pixels larger than the corners' bounding box (a Grey image binarised there by Otsu's level)
// that stays clear of the region's edge, has its centroid inside the square and its area within
// 15 % of the square's, the one nearest in area when several do; without such a contour, dense
// points along the straight edges between the corners. Empty only without corners. Pure; any
// thread.
std::vector<cv::Point> markerOutline(const cv::Mat& image, MarkerImage kind, const std::vector<cv::Point2f>& corners);

// TAG16h5 detection over OpenCV's aruco (DICT_APRILTAG_16h5, no error correction, no pose).
class MarkerDetector {
public:
    // Every marker of the family in an 8-bit grey image, in the library's order; empty for an
    // empty or non-8-bit image, or when none is found. A TwoLevel image (0 and 255 only) is
    // thresholded with one window where the library's default takes three: the same squares at a
    // third of the cost.
    // Any thread: the work stays inside the call, which returns only when the library's detection
    // has ended; nothing is shared between calls.
    std::vector<Marker> detect(const cv::Mat& image, MarkerImage kind = MarkerImage::Grey) const;

    // The library's detection alone, with the parameters detect() gives it: the corners and ids
    // of every square found, no outlines. Empty for an empty or non-8-bit image. Any thread.
    static void detectSquares(const cv::Mat& image, MarkerImage kind, std::vector<std::vector<cv::Point2f>>& corners,
                              std::vector<int>& ids);
};
