#include "tests/control/PatternCheck.h"

#include "T3SetupCtrl/engine/MarkerDetector.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "simulator/ImageSceneSource.h"
#include "tests/engine/PatternPicture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <iterator>
#include <set>

namespace calibtest {

namespace {

// A pixel counts as dark or light of the pattern on this side of mid-grey.
constexpr int kDarkBelow = 64;
constexpr int kLightAbove = 192;

bool dark(const cv::Mat& grey, int x, int y)
{
    return grey.at<unsigned char>(y, x) < kDarkBelow;
}

bool light(const cv::Mat& grey, int x, int y)
{
    return grey.at<unsigned char>(y, x) > kLightAbove;
}

}  // namespace

void expectPatternAtLayout(const QImage& picture, const Point2D32f* marks, int ceiling, int rear)
{
    cv::Mat grey = simulator::ImageSceneSource::greyCopy(picture);
    ASSERT_FALSE(grey.empty());
    const int w = grey.cols;
    const int h = grey.rows;

    // Markers: the detector reads them as a camera facing the screen would, so a rear-projection
    // picture is mirrored back first.
    cv::Mat seen = grey;
    if (rear)
        cv::flip(grey, seen, 1);
    std::set<int> found;
    for (const Marker& marker : MarkerDetector().detect(seen)) {
        const int entry = pattern_picture::markerEntry(marker.id, ceiling, rear);
        EXPECT_GE(entry, 0) << "marker " << marker.id << " is not drawn with this mounting";
        EXPECT_TRUE(found.insert(marker.id).second) << "marker " << marker.id << " seen twice";
        if (entry < 0 || marker.contour.empty())
            continue;
        const auto [left, right] =
            std::minmax_element(marker.contour.begin(), marker.contour.end(),
                                [](const cv::Point& a, const cv::Point& b) { return a.x < b.x; });
        const auto [top, bottom] =
            std::minmax_element(marker.contour.begin(), marker.contour.end(),
                                [](const cv::Point& a, const cv::Point& b) { return a.y < b.y; });
        double x = (left->x + right->x) / 2.0;
        const double y = (top->y + bottom->y) / 2.0;
        if (rear)
            x = w - 1 - x;
        // A marker covers the pixels from qRound(x) - 3 cells to qRound(x) + 3 cells - 1.
        EXPECT_NEAR(x, qRound(marks[entry].x) - 0.5, 0.5) << "marker " << marker.id;
        EXPECT_NEAR(y, qRound(marks[entry].y) - 0.5, 0.5) << "marker " << marker.id;
    }
    EXPECT_EQ(found.size(), std::size(pattern_picture::kMarkerIds));

    // Discs everywhere else: dark inside the large radius, light just outside it and in the
    // corners of their square, which a marker's dark border fills.
    int large = 0;
    int small = 0;
    T2Utils::getAutoCalPatternSize(w, h, &large, &small);
    const int corner = large * 9 / 10;
    for (int entry = 0; entry < 20; ++entry) {
        const int x = qRound(marks[entry].x);
        const int y = qRound(marks[entry].y);
        bool marker = false;
        for (int id : pattern_picture::kMarkerIds)
            marker = marker || pattern_picture::markerEntry(id, ceiling, rear) == entry;
        EXPECT_EQ(dark(grey, x - corner, y - corner), marker) << "entry " << entry;
        EXPECT_EQ(dark(grey, x + corner, y + corner), marker) << "entry " << entry;
        if (marker)
            continue;
        for (int side : {-1, 1}) {
            EXPECT_TRUE(dark(grey, x + side * (large - 2), y)) << "disc " << entry;
            EXPECT_TRUE(dark(grey, x, y + side * (large - 2))) << "disc " << entry;
            EXPECT_TRUE(light(grey, x + side * (large + 2), y)) << "disc " << entry;
            EXPECT_TRUE(light(grey, x, y + side * (large + 2))) << "disc " << entry;
        }
    }
}

}  // namespace calibtest
