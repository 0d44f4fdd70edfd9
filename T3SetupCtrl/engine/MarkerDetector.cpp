#include "T3SetupCtrl/engine/MarkerDetector.h"

#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Light ground kept around a detected square when its outline is looked up, pixels: enough that
// the marker's dark boundary is closed inside the region and the grey pass's Otsu level sees
// both the dark ring and the ground around it.
constexpr int kOutlineMargin = 4;
// A contour is the detected marker when its area lies within this fraction of the detected
// square's area: the lens's bowing of the edges and the level of the pass change the area by a
// few percent (at most 6 % on the simulated captures), a single cell lies far outside.
constexpr double kOutlineAreaTolerance = 0.15;
// The one adaptive-threshold window for two-level images, pixels. On a 0 / 255 image a window
// of 3 marks exactly the dark pixels next to a light one, so each marker's dark outer boundary,
// and with it every candidate square, is the one the library's default windows (3, 13 and 23)
// find; the other two windows only repeat the contour tracing.
constexpr int kTwoLevelWindow = 3;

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

// The matching contour of markerOutline, or empty.
std::vector<cv::Point> pixelOutline(const cv::Mat& image, MarkerImage kind, const std::vector<cv::Point2f>& corners)
{
    const double squareArea = cv::contourArea(corners);
    const cv::Rect region = (cv::boundingRect(corners) + cv::Size(2 * kOutlineMargin, 2 * kOutlineMargin) -
                             cv::Point(kOutlineMargin, kOutlineMargin)) &
                            cv::Rect(0, 0, image.cols, image.rows);
    if (squareArea <= 0.0 || region.empty())
        return {};

    // Dark pixels become the foreground whose outer contours are traced.
    cv::Mat dark;
    if (kind == MarkerImage::TwoLevel)
        cv::threshold(image(region), dark, 127.0, 255.0, cv::THRESH_BINARY_INV);
    else
        cv::threshold(image(region), dark, 0.0, 255.0, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, region.tl());

    const std::vector<cv::Point>* best = nullptr;
    double bestMismatch = 0.0;
    for (const std::vector<cv::Point>& contour : contours) {
        // A contour that reaches the region's edge is not closed around the marker: its dark
        // region runs on into the surroundings.
        const cv::Rect box = cv::boundingRect(contour) - region.tl();
        if (box.x == 0 || box.y == 0 || box.x + box.width == region.width || box.y + box.height == region.height)
            continue;
        const cv::Moments m = cv::moments(contour, false);
        if (m.m00 <= 0.0)
            continue;
        const cv::Point2f centroid(static_cast<float>(m.m10 / m.m00), static_cast<float>(m.m01 / m.m00));
        if (cv::pointPolygonTest(corners, centroid, false) < 0.0)
            continue;
        const double mismatch = std::fabs(cv::contourArea(contour) / squareArea - 1.0);
        if (mismatch <= kOutlineAreaTolerance && (best == nullptr || mismatch < bestMismatch)) {
            bestMismatch = mismatch;
            best = &contour;
        }
    }
    return best ? *best : std::vector<cv::Point>();
}

} // namespace

std::vector<cv::Point> markerOutline(const cv::Mat& image, MarkerImage kind, const std::vector<cv::Point2f>& corners)
{
    std::vector<cv::Point> outline;
    if (!image.empty() && image.type() == CV_8UC1 && corners.size() >= 3)
        outline = pixelOutline(image, kind, corners);
    // No contour of the region matches the square (its boundary merges with dark surroundings, or
    // the region's binarisation splits it): the straight edges between the corners stand in.
    if (outline.empty())
        outline = denseOutline(corners);
    return outline;
}

void MarkerDetector::detectSquares(const cv::Mat& image, MarkerImage kind,
                                   std::vector<std::vector<cv::Point2f>>& corners, std::vector<int>& ids)
{
    corners.clear();
    ids.clear();
    if (image.empty() || image.type() != CV_8UC1)
        return;

    // The dictionary is immutable once built; the function-local static makes that once per process.
    static const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_APRILTAG_16h5);
    cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    // No bit may be corrected: 16h5 codes are only 5 bits apart, a corrected read could be another mark.
    parameters->errorCorrectionRate = 0.0;
    if (kind == MarkerImage::TwoLevel) {
        parameters->adaptiveThreshWinSizeMin = kTwoLevelWindow;
        parameters->adaptiveThreshWinSizeMax = kTwoLevelWindow;
    }
    cv::aruco::detectMarkers(image, dictionary, corners, ids, parameters);
}

std::vector<Marker> MarkerDetector::detect(const cv::Mat& image, MarkerImage kind) const
{
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    detectSquares(image, kind, corners, ids);

    std::vector<Marker> markers;
    markers.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        Marker m;
        m.id = ids[i];
        m.contour = markerOutline(image, kind, corners[i]);
        markers.push_back(std::move(m));
    }
    return markers;
}
