#pragma once

#include <opencv2/core/mat.hpp>

#include <vector>

// One detected fiducial: its id in the TAG16h5 family and its outline as dense integer points
// along the detected square, in the image that was searched.
struct Marker {
    int id = -1;
    std::vector<cv::Point> contour;
};

// TAG16h5 detection over OpenCV's aruco (DICT_APRILTAG_16h5, no error correction, no pose).
class MarkerDetector {
public:
    // Every marker of the family in an 8-bit grey image, in the library's order; empty for an
    // empty or non-8-bit image, or when none is found. Any thread: the work stays inside the
    // call, which returns only when the library's detection has ended.
    std::vector<Marker> detect(const cv::Mat& image) const;
};
