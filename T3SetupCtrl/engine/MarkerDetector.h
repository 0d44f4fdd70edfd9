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
    // Detects every marker of the family in an 8-bit grey image; the calling thread only.
    std::vector<Marker> detect(const cv::Mat& image) const;
};
