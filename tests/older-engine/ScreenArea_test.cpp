// The screen area of image 2 on drawn masks: the size gates, the choice between components, the
// one-pixel border that seeds nothing, and the widened rectangle.
#include "setup-older/engine/ScreenArea.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace {

// One drawn mask and what the finder must report for it. Rows that expect no component leave rect
// and maskPixel at zero, as the test doesn't read them then.
struct Case {
    const char* name;
    std::function<void(cv::Mat&)> draw;  // on a zero 1280 x 720 image
    bool found;
    cv::Rect rect;  // widened box when found
    int maskPixel;  // (x, y) = (maskPixel, 360) lies in the chosen component when found
};

// The expected box is the component's own box grown by 5 pixels on each side: 900 x 270 at (200,
// 300) gives 910 x 280 at (195, 295). At the image's edge it is cut: x from 2 - 5 = -3 to 0, the
// right end from 1283 to 1280. The 799 x 600 row has 479,400 pixels, inside the area limits, so
// its width alone rejects it.
const Case kCases[] = {
    {"empty image", [](cv::Mat&) {}, false, {}, 0},
    {"900 x 260: 234,000 pixels, too few",
     [](cv::Mat& m) { m(cv::Rect(200, 300, 900, 260)).setTo(255); },
     false,
     {},
     0},
    {"900 x 270: 243,000 pixels",
     [](cv::Mat& m) { m(cv::Rect(200, 300, 900, 270)).setTo(255); },
     true,
     {195, 295, 910, 280},
     500},
    {"1000 x 600: 600,000 pixels, the largest allowed",
     [](cv::Mat& m) { m(cv::Rect(100, 60, 1000, 600)).setTo(255); },
     true,
     {95, 55, 1010, 610},
     500},
    {"one pixel more",
     [](cv::Mat& m) {
         m(cv::Rect(100, 60, 1000, 600)).setTo(255);
         // Row 60, column 1100 touches the block's right edge (columns 100 to 1099), so it joins
         // the component and makes 600,001 pixels.
         m.at<uchar>(60, 1100) = 255;
     },
     false,
     {},
     0},
    {"799 pixels wide", [](cv::Mat& m) { m(cv::Rect(100, 60, 799, 600)).setTo(255); }, false, {}, 0},
    {"two of equal area: the first seeded wins",
     [](cv::Mat& m) {
         // Both blocks have 255,000 pixels. The lower one is drawn first to show that drawing
         // order doesn't matter: the row scan meets the block at y = 20 first.
         m(cv::Rect(300, 400, 850, 300)).setTo(255);
         m(cv::Rect(100, 20, 850, 300)).setTo(255);
     },
     true,
     {95, 15, 860, 310},
     500},
    {"the larger wins",
     [](cv::Mat& m) {
         m(cv::Rect(100, 20, 850, 300)).setTo(255);
         // One row more gives 255,850 pixels against 255,000, so the block seeded second replaces
         // the first.
         m(cv::Rect(300, 400, 850, 301)).setTo(255);
     },
     true,
     {295, 395, 860, 311},
     500},
    {"a box at the image's left edge is clipped",
     [](cv::Mat& m) { m(cv::Rect(2, 100, 1276, 400)).setTo(255); },
     true,
     {0, 95, 1280, 410},
     640},
    {"a component in the one-pixel border is never labelled",
     [](cv::Mat& m) {
         m.row(0).setTo(255);
         m.row(719).setTo(255);
         m.col(0).setTo(255);
         m.col(1279).setTo(255);
     },
     false,
     {},
     0},
};

}  // namespace

TEST(OlderScreenArea, FindsTheLargestScreenSizedComponent)
{
    // One finder serves all cases, so anything left over from an earlier search would show in a
    // later one.
    auto finder = std::make_unique<older::ScreenAreaFinder>();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        cv::Mat image(older::kImageHeight, older::kImageWidth, CV_8UC1, cv::Scalar(0));
        c.draw(image);
        // The 7s and the odd rectangle are markers: a failed search must leave both outputs as
        // they were.
        cv::Mat mask(older::kImageHeight, older::kImageWidth, CV_8UC1, cv::Scalar(7));
        cv::Rect rect(1, 2, 3, 4);
        ASSERT_EQ(finder->FindLargestContour(image.data, mask.data, &rect), c.found);
        if (!c.found) {
            EXPECT_EQ(rect, cv::Rect(1, 2, 3, 4));
            EXPECT_EQ(cv::countNonZero(mask != 7), 0);
            continue;
        }
        EXPECT_EQ(rect, c.rect);
        // The widened box starts 5 rows above the component, so 10 rows down is inside it.
        EXPECT_EQ(mask.at<uchar>(c.rect.y + 10, c.maskPixel), 255);
        // The mask is the chosen component alone.
        cv::Mat chosen = (image != 0) & (mask != 0);
        EXPECT_EQ(cv::countNonZero(mask), cv::countNonZero(chosen));
        EXPECT_EQ(cv::countNonZero((mask != 0) & (mask != 255)), 0);
    }
}

TEST(OlderScreenArea, LabelsInRowScanOrderAndEmptiesItsStack)
{
    auto finder = std::make_unique<older::ScreenAreaFinder>();
    cv::Mat image(older::kImageHeight, older::kImageWidth, CV_8UC1, cv::Scalar(0));
    // The value 1 is enough to count as lit. This block is drawn first but starts at row 10, so it
    // gets label 2 after the one at row 5.
    image(cv::Rect(600, 10, 5, 5)).setTo(1);
    image(cv::Rect(10, 5, 5, 5)).setTo(1);
    // Diagonal neighbours are apart under 4-connectivity.
    image.at<uchar>(100, 100) = 1;
    image.at<uchar>(101, 101) = 1;
    // Touches the border but is seeded from inside, so the border pixels join it.
    image(cv::Rect(0, 300, 3, 3)).setTo(1);
    std::vector<int> labels(older::kImagePixels);
    int count = 0;
    finder->Labeling_Stack(image.data, labels.data(), &count);
    EXPECT_EQ(count, 5);
    const auto label = [&](int x, int y) { return labels[static_cast<size_t>(y * older::kImageWidth + x)]; };
    EXPECT_EQ(label(10, 5), 1);
    EXPECT_EQ(label(600, 10), 2);
    EXPECT_EQ(label(100, 100), 3);
    EXPECT_EQ(label(101, 101), 4);
    EXPECT_EQ(label(0, 300), 5);
    EXPECT_EQ(label(0, 0), 0);
    EXPECT_TRUE(finder->stack_isempty());
    // Popping the empty stack gives -1 instead of reading below it.
    EXPECT_EQ(finder->stack_pop(), -1);
}
