// The older module's two result images from its captures.
#include "simulator/ResultImages.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace {

cv::Mat capture(int level)
{
    // Mat takes rows before columns, so this is an image 1280 wide and 720 high.
    return cv::Mat(720, 1280, CV_8UC1, cv::Scalar(level));
}

}  // namespace

TEST(OlderResultImages, PatternIsWhiteMinusPatternAndScreenIsTheLitArea)
{
    cv::Mat black = capture(20), white = capture(20), pattern = capture(20);
    const cv::Rect screen(100, 80, 1000, 560);
    // Inside the screen white stands 160 above black, outside both are 20, so the rectangle alone
    // counts as lit. In white minus pattern the disc gives 180 - 30 = 150 and the rest of the
    // screen 180 - 180 = 0.
    white(screen).setTo(180);
    pattern(screen).setTo(180);
    const cv::Rect disc(400, 300, 50, 50);
    pattern(disc).setTo(30);
    // A pattern pixel brighter than white gives 0, not a wrapped value.
    pattern.at<uchar>(90, 90) = 200;

    simulator::ResultImages images;
    ASSERT_TRUE(simulator::generateResultImages(black, white, pattern, &images));
    // The recognition takes the images as bare data pointers, so the rows must follow each other
    // without padding.
    ASSERT_TRUE(images.pattern.isContinuous() && images.screen.isContinuous());
    EXPECT_EQ(cv::countNonZero(images.pattern), disc.area());
    EXPECT_EQ(images.pattern.at<uchar>(310, 410), 150);
    EXPECT_EQ(images.pattern.at<uchar>(90, 90), 0);
    EXPECT_EQ(cv::countNonZero(images.screen), screen.area());
    EXPECT_EQ(images.screen.at<uchar>(100, 150), 255);
}

TEST(OlderResultImages, DarkRoomHasNoScreenAndOtherSizesAreRefused)
{
    cv::Mat black = capture(10), white = capture(10);
    // Noise-sized differences only: below the least screen contrast.
    white(cv::Rect(0, 0, 640, 720)).setTo(10 + int(simulator::kMinScreenContrast));
    simulator::ResultImages images;
    // White doubles as the pattern capture, since this step looks at the screen image alone.
    ASSERT_TRUE(simulator::generateResultImages(black, white, white, &images));
    EXPECT_EQ(cv::countNonZero(images.screen), 0);

    simulator::ResultImages untouched;
    // One input of another size, then one of another type: neither result image may be written.
    EXPECT_FALSE(simulator::generateResultImages(cv::Mat(360, 640, CV_8UC1), white, white, &untouched));
    EXPECT_FALSE(simulator::generateResultImages(black, cv::Mat(720, 1280, CV_8UC3), white, &untouched));
    EXPECT_TRUE(untouched.pattern.empty() && untouched.screen.empty());
}
