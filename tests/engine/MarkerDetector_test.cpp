// The marker detector adapter: the outline it gives each detection, and the one-window
// thresholding of two-level images checked against the library's default windows on captures
// rendered by the simulated camera.
#include "T3SetupCtrl/engine/MarkerDetector.h"

#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/engine/TaskPool.h"
#include "T3SetupCtrl/engine/t2cvutils.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "simulator/CameraModel.h"
#include "simulator/ModuleCamera.h"
#include "tests/engine/SyntheticPattern.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace {

using simulator::CameraModel;

cv::Point2d centroid(const std::vector<cv::Point>& outline)
{
    double x = 0.0, y = 0.0;
    t2cvutils::FindCenterOfContour(outline, &x, &y);
    return {x, y};
}

cv::Point2d centroidOfPixels(const cv::Mat& mask)
{
    const cv::Moments m = cv::moments(mask, true);
    return {m.m10 / m.m00, m.m01 / m.m00};
}

// Closed and 8-connected: every step, also from the last point back to the first, moves by one
// pixel along or across the axes.
void expectClosedChain(const std::vector<cv::Point>& outline)
{
    ASSERT_GT(outline.size(), 8u);
    for (size_t i = 0; i < outline.size(); ++i) {
        const cv::Point step = outline[(i + 1) % outline.size()] - outline[i];
        EXPECT_TRUE(step != cv::Point(0, 0)) << i;
        EXPECT_LE(std::max(std::abs(step.x), std::abs(step.y)), 1) << i;
    }
}

// The corners of an axis-aligned square covering pixels left .. left + side - 1, at the centres
// of its boundary pixels, clockwise from the top-left as the detector gives them.
std::vector<cv::Point2f> squareCorners(int left, int top, int side)
{
    const float l = float(left), t = float(top), r = float(left + side - 1), b = float(top + side - 1);
    return {{l, t}, {r, t}, {r, b}, {l, b}};
}

} // namespace

// What the region around a detected square holds decides the outline; the ground truth is the
// dark pixel region drawn (its pixel centroid), or, without a matching region, the square.
TEST(MarkerOutline, FollowsTheDarkBoundaryOrFallsBackToTheSquare)
{
    struct Case {
        const char* name;
        MarkerImage kind;
        unsigned char dark, light;
        int bow;            // the bottom edge bulges down by this many pixels in its middle (the
                            // lens bends a marker's edges by less than the region's margin)
        bool speck;         // a dark speck beside the square, inside the searched region
        bool darkGround;    // the square lies in a dark field much larger than itself
    };
    const Case cases[] = {
        {"two-level square", MarkerImage::TwoLevel, 0, 255, 0, false, false},
        {"grey square", MarkerImage::Grey, 60, 190, 0, false, false},
        {"bowed edge, two-level", MarkerImage::TwoLevel, 0, 255, 3, false, false},
        {"bowed edge, grey", MarkerImage::Grey, 40, 170, 3, false, false},
        {"speck beside the square", MarkerImage::TwoLevel, 0, 255, 0, true, false},
        {"dark field: the square stands in", MarkerImage::TwoLevel, 0, 255, 0, false, true},
    };
    constexpr int left = 300, top = 200, side = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat image(720, 1280, CV_8UC1, cv::Scalar(c.light));
        cv::Mat drawn(image.size(), CV_8UC1, cv::Scalar(0));
        std::vector<cv::Point> shape = {{left, top}, {left + side - 1, top}};
        for (int x = left + side - 1; x >= left; --x) {
            const double u = 2.0 * (x - left) / (side - 1) - 1.0;  // -1 .. 1 along the bottom edge
            shape.emplace_back(x, top + side - 1 + cvRound(c.bow * (1.0 - u * u)));
        }
        cv::fillPoly(drawn, std::vector<std::vector<cv::Point>>{shape}, cv::Scalar(255));
        image.setTo(c.dark, drawn);
        // Light cells inside the square, as a code has them; the outline ignores them.
        image(cv::Rect(left + 30, top + 30, 15, 15)).setTo(c.light);
        image(cv::Rect(left + 50, top + 45, 15, 15)).setTo(c.light);
        if (c.speck)
            image(cv::Rect(left + side + 1, top + 10, 2, 2)).setTo(c.dark);
        if (c.darkGround)
            image(cv::Rect(left - 100, top - 100, side + 200, side + 200)).setTo(c.dark);

        const std::vector<cv::Point2f> corners = squareCorners(left, top, side);
        const std::vector<cv::Point> outline = markerOutline(image, c.kind, corners);
        expectClosedChain(outline);
        const cv::Point2d found = centroid(outline);
        if (c.darkGround) {
            const cv::Point2d middle(left + (side - 1) / 2.0, top + (side - 1) / 2.0);
            EXPECT_NEAR(found.x, middle.x, 0.05);
            EXPECT_NEAR(found.y, middle.y, 0.05);
            continue;
        }
        // Every point is a dark boundary pixel of the drawn region.
        for (const cv::Point& p : outline)
            ASSERT_EQ(drawn.at<unsigned char>(p), 255) << p;
        const cv::Point2d truth = centroidOfPixels(drawn);
        EXPECT_NEAR(found.x, truth.x, 0.1);
        EXPECT_NEAR(found.y, truth.y, 0.1);
        if (c.bow > 0) {
            // The straight square misses the bulge: its centroid lies higher by over half a pixel.
            EXPECT_GT(truth.y - (top + (side - 1) / 2.0), 0.5);
        }
    }
}

TEST(MarkerOutline, WithoutARegionTheSquareStandsIn)
{
    const std::vector<cv::Point2f> corners = squareCorners(10, 10, 40);
    const cv::Mat none;
    const std::vector<cv::Point> outline = markerOutline(none, MarkerImage::Grey, corners);
    expectClosedChain(outline);
    EXPECT_NEAR(centroid(outline).x, 29.5, 0.05);
    EXPECT_TRUE(markerOutline(none, MarkerImage::Grey, {}).empty());
}

TEST(MarkerDetector, DetectionOutlinesAreClosedDarkBoundaries)
{
    for (const MarkerImage kind : {MarkerImage::Grey, MarkerImage::TwoLevel}) {
        SCOPED_TRACE(kind == MarkerImage::Grey ? "grey" : "two-level");
        cv::Mat image(720, 1280, CV_8UC1, cv::Scalar(255));
        const unsigned char* cells = GetMarkerBitPattern(12);
        for (int i = 0; i < 36; ++i) {
            if (cells[i])
                image(cv::Rect(580 + 20 * (i % 6), 300 + 20 * (i / 6), 20, 20)).setTo(0);
        }
        const std::vector<Marker> found = MarkerDetector().detect(image, kind);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].id, 12);
        expectClosedChain(found[0].contour);
        for (const cv::Point& p : found[0].contour) {
            EXPECT_EQ(image.at<unsigned char>(p), 0) << p;
            EXPECT_TRUE(p.x == 580 || p.x == 699 || p.y == 300 || p.y == 419) << p;
        }
        EXPECT_NEAR(centroid(found[0].contour).x, 639.5, 1e-9);
        EXPECT_NEAR(centroid(found[0].contour).y, 359.5, 1e-9);
    }
}

namespace {

// Scenes of the pattern as the simulated camera sees it: lens, window, mounting, pose and noise.
struct Scene {
    const char* name;
    int lens, firmware;
    int w, h, ceiling, rear;
    std::array<cv::Point2d, 4> corners;
    double noise;
};

const Scene kScenes[] = {
    {"lens3 1920x1080", 3, 10, 1920, 1080, 0, 0, {{{236, 112}, {1050, 106}, {1140, 606}, {146, 612}}}, 2.0},
    {"lens1 1280x800 ceiling", 1, 0, 1280, 800, 1, 0, {{{140, 80}, {1140, 70}, {1150, 650}, {130, 660}}}, 1.0},
    {"lens2 1366x768 rear", 2, 0, 1366, 768, 0, 1, {{{200, 60}, {1080, 90}, {1160, 680}, {120, 650}}}, 3.0},
    {"lens4 1280x800 ceiling rear", 4, 0, 1280, 800, 1, 1, {{{100, 110}, {1170, 70}, {1200, 630}, {90, 640}}}, 1.5},
};

// Per id, the centroids of its detections, sorted: equal lists mean the same detections with the
// same outlines, so the same centres.
using DetectionsById = std::map<int, std::vector<std::pair<double, double>>>;

DetectionsById byId(const std::vector<Marker>& markers)
{
    DetectionsById out;
    for (const Marker& m : markers) {
        const cv::Point2d c = centroid(m.contour);
        out[m.id].emplace_back(c.x, c.y);
    }
    for (auto& entry : out)
        std::sort(entry.second.begin(), entry.second.end());
    return out;
}

} // namespace

// On a two-level image the single 3-pixel window finds every detection that the library's three
// default windows find, no more, each with the same outline: every threshold pass of the search
// on every scene gives the same ids, the same count per id and the same centres.
TEST(MarkerDetectorOnCaptures, OneWindowOnTwoLevelImagesFindsWhatTheDefaultWindowsFind)
{
    for (const Scene& s : kScenes) {
        SCOPED_TRACE(s.name);
        CameraModel table;
        ASSERT_TRUE(CameraModel::fromCorners(CameraModel::lensPreset(s.lens, s.firmware), s.corners, s.w, s.h, &table));
        simulator::CameraLook look;
        look.noiseSigma = s.noise;
        look.seed = static_cast<std::uint64_t>(&s - kScenes) + 7;
        simulator::ModuleCamera camera(table.mounted(s.ceiling != 0, s.rear != 0), look);
        Point2D32f marks[kMaxMarks];
        const cv::Mat normalised = normalisedCapture(camera, drawWindowPattern(s.w, s.h, s.ceiling, s.rear, marks));
        std::vector<int> thresholds;
        selectThresholdUsingHistogram(normalised, thresholds, true);
        ASSERT_GT(thresholds.size(), 10u);

        struct Pass {
            DetectionsById defaultWindows, oneWindow;
        };
        std::vector<Pass> passes(thresholds.size());
        TaskPool pool;
        for (size_t i = 0; i < thresholds.size(); ++i) {
            pool.add([&, i] {
                cv::Mat binary;
                cv::threshold(normalised, binary, thresholds[i], 255.0, cv::THRESH_BINARY);
                // The Grey kind searches with the library's default windows; on a two-level image
                // its Otsu level in the outline's region is the image's own split.
                passes[i].defaultWindows = byId(MarkerDetector().detect(binary, MarkerImage::Grey));
                passes[i].oneWindow = byId(MarkerDetector().detect(binary, MarkerImage::TwoLevel));
            });
        }
        pool.run();
        int detections = 0, markerIds = 0;
        for (size_t i = 0; i < passes.size(); ++i) {
            EXPECT_EQ(passes[i].oneWindow, passes[i].defaultWindows) << "threshold " << thresholds[i];
            for (const auto& [id, found] : passes[i].defaultWindows) {
                detections += static_cast<int>(found.size());
                markerIds += isValidMarkerID(id);
            }
        }
        // The scenes are real tests: most passes find all nine markers.
        EXPECT_GT(markerIds, 9 * static_cast<int>(thresholds.size()) / 2);
        std::printf("%-28s %2zu passes, %4d detections, the same with one window\n", s.name, thresholds.size(),
                    detections);
    }
}
