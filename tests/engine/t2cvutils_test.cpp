#include "T3SetupCtrl/engine/t2cvutils.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>

using t2cvutils::kCaptureHeight;
using t2cvutils::kCaptureWidth;

TEST(T2CvUtils, MultiplyBinClearsOnlyWhereMaskIsZero)
{
    cv::Mat image(kCaptureHeight, kCaptureWidth, CV_8UC1, cv::Scalar(77));
    cv::Mat mask(kCaptureHeight, kCaptureWidth, CV_8UC1, cv::Scalar(1));
    t2cvutils::cvMultiplyImageBin(mask, image);
    EXPECT_EQ(cv::countNonZero(image != 77), 0);

    t2cvutils::cvSet2DMono(mask, 719, 1279, 0);
    t2cvutils::cvMultiplyImageBin(mask, image);
    EXPECT_EQ(t2cvutils::cvGet2DMono(image, 719, 1279), 0);
    EXPECT_EQ(cv::countNonZero(image != 77), 1);
}

TEST(T2CvUtils, CentreOfContourIsTheAreaCentroid)
{
    // An L-shaped outline: the mean of its vertices (2.5, 2.5) is not the centroid of its area.
    const std::vector<cv::Point> outline = {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}};
    double cx = 0.0, cy = 0.0;
    t2cvutils::FindCenterOfContour(outline, &cx, &cy);
    // Two rectangles 6x2 (centre 3, 1) and 2x4 (centre 1, 4): (12*3 + 8*1) / 20 = 2.2.
    EXPECT_NEAR(cx, 2.2, 1e-12);
    EXPECT_NEAR(cy, 2.2, 1e-12);
}

TEST(T2CvUtils, ContourWithoutAreaGivesNotFound)
{
    double cx = 1.0, cy = 1.0;
    t2cvutils::FindCenterOfContour({{5, 5}, {9, 5}}, &cx, &cy);
    EXPECT_EQ(cx, 0.0);
    EXPECT_EQ(cy, 0.0);
}

// Every pair of 8-bit values, once per pixel of a capture (the pair of pixel k is k mod 65536):
// the difference and the quotient by their formulas, also written over an input and within an
// image larger than a capture, whose pixels beyond the capture stay as they were.
TEST(T2CvUtils, DifferenceAndQuotientOfEveryPairOfValues)
{
    cv::Mat a(kCaptureHeight + 3, kCaptureWidth + 5, CV_8UC1, cv::Scalar(9));
    cv::Mat b = a.clone();
    for (int k = 0; k < kCaptureHeight * kCaptureWidth; ++k) {
        a.at<uchar>(k / kCaptureWidth, k % kCaptureWidth) = static_cast<uchar>(k % 256);
        b.at<uchar>(k / kCaptureWidth, k % kCaptureWidth) = static_cast<uchar>((k / 256) % 256);
    }
    cv::Mat difference(a.size(), CV_8UC1, cv::Scalar(9));
    t2cvutils::cvDiffrenceImageMono(a, b, difference);
    cv::Mat quotient = a.clone();
    t2cvutils::cvDivideImageMono(quotient, b, quotient);
    int wrong = 0;
    for (int r = 0; r < a.rows; ++r) {
        for (int c = 0; c < a.cols; ++c) {
            const unsigned x = a.at<uchar>(r, c), y = b.at<uchar>(r, c);
            const bool inside = r < kCaptureHeight && c < kCaptureWidth;
            const unsigned diff = inside ? (x > y ? x - y : 0) : 9;
            const unsigned quot = !inside ? x : (y == 0 ? 0 : std::min(256 * x / (y + 1), 255u));
            wrong += difference.at<uchar>(r, c) != diff || quotient.at<uchar>(r, c) != quot;
        }
    }
    EXPECT_EQ(wrong, 0);
}
