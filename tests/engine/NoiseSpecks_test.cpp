#include "T3SetupCtrl/engine/NoiseSpecks.h"

#include "T3SetupCtrl/link/T3Types.h"
#include "simulator/CameraModel.h"
#include "tests/engine/SyntheticPattern.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

// The speck removal written with the library's per-pixel component statistics: the reference
// that the run-based removal must match pixel for pixel. Sets to `value` every component of
// `mask` whose box is at most 12 x 12, dark ones only when they do not touch the image's edge.
void clearSpecksByStatistics(cv::Mat& binary, const cv::Mat& mask, int connectivity, bool holesOnly, uchar value)
{
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, connectivity, CV_32S);
    std::vector<uchar> speck(static_cast<size_t>(n), 0);
    for (int i = 1; i < n; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const bool touchesEdge = x == 0 || y == 0 || x + w == binary.cols || y + h == binary.rows;
        speck[i] = w <= 12 && h <= 12 && !(holesOnly && touchesEdge);
    }
    for (int r = 0; r < binary.rows; ++r)
        for (int c = 0; c < binary.cols; ++c)
            if (speck[labels.at<int>(r, c)])
                binary.at<uchar>(r, c) = value;
}

void dropNoiseSpecksByStatistics(cv::Mat& binary)
{
    clearSpecksByStatistics(binary, binary, 8, false, 0);
    cv::Mat dark;
    cv::bitwise_not(binary, dark);
    clearSpecksByStatistics(binary, dark, 4, true, 255);
}

// The noisy capture of the wide lens: the dark room around the screen normalises to random
// levels, tens of thousands of specks under every threshold.
cv::Mat noisyCapture()
{
    simulator::CameraModel truth;
    EXPECT_TRUE(simulator::CameraModel::fromCorners(simulator::CameraModel::lensPreset(LENS_3, 10),
                                                    {{{250, 140}, {1030, 135}, {1090, 600}, {190, 605}}}, 1280, 800,
                                                    &truth));
    simulator::CameraLook look;
    look.noiseSigma = 3.0;
    simulator::ModuleCamera camera(truth, look);
    Point2D32f marks[kMaxMarks];
    return normalisedCapture(camera, drawWindowPattern(1280, 800, 0, 0, marks));
}

// Grey images whose binarisations hold components of every size around the speck bound, at every
// density: pixel noise, and noise blurred into blobs of a few and of a dozen pixels. Odd sizes
// leave a row's tail shorter than the eight pixels passed over at once.
std::vector<cv::Mat> randomImages()
{
    std::vector<cv::Mat> images;
    cv::RNG rng(20);
    for (const double blur : {0.0, 1.2, 3.0}) {
        cv::Mat noise(203, 317, CV_8UC1);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        if (blur > 0.0) {
            cv::GaussianBlur(noise, noise, cv::Size(), blur);
            cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
        }
        images.push_back(noise);
    }
    return images;
}

}  // namespace

// The binarised image after the removal equals the reference's under every threshold.
TEST(NoiseSpecks, SameImageAsPerPixelStatisticsUnderEveryThreshold)
{
    std::vector<cv::Mat> images = randomImages();
    images.push_back(noisyCapture());
    for (size_t k = 0; k < images.size(); ++k) {
        SCOPED_TRACE(k);
        const cv::Mat& grey = images[k];
        std::vector<int> differing(256, 0);
        cv::parallel_for_(cv::Range(0, 255), [&](const cv::Range& range) {
            for (int t = range.start; t < range.end; ++t) {
                cv::Mat binary;
                cv::threshold(grey, binary, t, 255.0, cv::THRESH_BINARY);
                cv::Mat reference = binary.clone();
                dropNoiseSpecksByStatistics(reference);
                dropNoiseSpecks(binary);
                differing[t] = cv::countNonZero(binary != reference);
            }
        });
        for (int t = 0; t < 255; ++t)
            EXPECT_EQ(differing[t], 0) << "threshold " << t;
    }
}

TEST(NoiseSpecks, KeepsEveryOtherContour)
{
    const cv::Mat image = noisyCapture();
    // Larger than any speck contour (a 12 px hole has a 14 px border), below the camera test.
    const auto largeContours = [](const cv::Mat& binary) {
        std::vector<std::vector<cv::Point>> all, large;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(binary, all, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
        for (const auto& c : all) {
            const cv::Rect r = cv::boundingRect(c);
            if (r.width >= 15 && r.height >= 15)
                large.push_back(c);
        }
        return std::make_pair(all.size(), large);
    };
    for (int t : {1, 6, 40, 127, 200, 249, 254}) {
        cv::Mat binary;
        cv::threshold(image, binary, t, 255.0, cv::THRESH_BINARY);
        const auto before = largeContours(binary);
        dropNoiseSpecks(binary);
        const auto after = largeContours(binary);
        EXPECT_EQ(after.second, before.second) << "threshold " << t;
        EXPECT_LT(after.first, before.first / 10 + 200) << "threshold " << t;
    }
}
