#include "T3SetupCtrl/engine/t2cvutils.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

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
