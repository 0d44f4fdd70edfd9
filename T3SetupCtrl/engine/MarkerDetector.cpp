#include "T3SetupCtrl/engine/MarkerDetector.h"

#include <opencv2/aruco.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The outline of a detected square as integer points, one per pixel step along each edge, in the
// corners' order, so that the contour moments give the centroid of the enclosed area.
std::vector<cv::Point> denseOutline(const std::vector<cv::Point2f>& corners)
{
    std::vector<cv::Point> outline;
    const size_t n = corners.size();
    for (size_t k = 0; k < n; ++k) {
        const cv::Point2f from = corners[k];
        const cv::Point2f to = corners[(k + 1) % n];
        const float span = std::max(std::fabs(to.x - from.x), std::fabs(to.y - from.y));
        const int steps = std::max(1, static_cast<int>(std::ceil(span)));
        for (int s = 0; s < steps; ++s) {
            const float f = static_cast<float>(s) / static_cast<float>(steps);
            const cv::Point p(cvRound(from.x + (to.x - from.x) * f), cvRound(from.y + (to.y - from.y) * f));
            if (outline.empty() || outline.back() != p)
                outline.push_back(p);
        }
    }
    while (outline.size() > 1 && outline.back() == outline.front())
        outline.pop_back();
    return outline;
}

} // namespace

std::vector<Marker> MarkerDetector::detect(const cv::Mat& image) const
{
    std::vector<Marker> markers;
    if (image.empty() || image.type() != CV_8UC1)
        return markers;

    // The dictionary is immutable once built; the function-local static makes that once per process.
    static const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_APRILTAG_16h5);
    cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    // No bit may be corrected: 16h5 codes are only 5 bits apart, a corrected read could be another mark.
    parameters->errorCorrectionRate = 0.0;

    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    cv::aruco::detectMarkers(image, dictionary, corners, ids, parameters);

    markers.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        Marker m;
        m.id = ids[i];
        m.contour = denseOutline(corners[i]);
        markers.push_back(std::move(m));
    }
    return markers;
}
