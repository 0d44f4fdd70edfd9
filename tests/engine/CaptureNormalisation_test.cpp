/*
 * Checks how a black, a white and a pattern capture are turned into one normalised grey image, and
 * how threshold candidates are picked from the histogram of such an image. The normalisation tests
 * fill whole captures or rows with constant greys and read the result back. The candidate tests go
 * the other way: they state the wanted histogram as bins, build an image that has it, and compare
 * the returned list in both content and order. Grey 255 links the two halves, being both the blank
 * result and the value the histogram leaves out.
 */
#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/engine/t2cvutils.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <utility>
#include <vector>

namespace {

using t2cvutils::kCaptureHeight;
using t2cvutils::kCaptureWidth;

// Each call allocates its own pixels, so writing to one capture leaves the others alone; copies of
// a single cv::Mat would share them.
cv::Mat capture(unsigned char value)
{
    return cv::Mat(kCaptureHeight, kCaptureWidth, CV_8UC1, cv::Scalar(value));
}

// A capture-sized image whose histogram holds exactly the given (grey, count) bins; every other
// pixel is 255, which the histogram does not count.
cv::Mat imageWithBins(const std::vector<std::pair<int, int>>& bins)
{
    cv::Mat image = capture(255);
    // Runs on across the bins in row-major order, so no bin overwrites another. The counts
    // together must not exceed the pixels of one capture.
    int pixel = 0;
    for (const auto& [grey, count] : bins) {
        for (int k = 0; k < count; ++k, ++pixel)
            image.at<unsigned char>(pixel / kCaptureWidth, pixel % kCaptureWidth) = static_cast<unsigned char>(grey);
    }
    return image;
}

std::vector<int> refinedCandidates(const cv::Mat& image)
{
    std::vector<int> candidates;
    selectThresholdUsingHistogram(image, candidates, true);
    return candidates;
}

} // namespace

TEST(CaptureNormalisation, ExamplesPerPixel)
{
    struct Case {
        unsigned char black, white, pattern, result;
    };
    // The results fit 255 * (pattern - black + 1) / (white - black + 1), cut to an integer and
    // held at 0 from below: 40, 200, 120 gives 255 * 81 / 161 = 128.3, so 128. Where white is not
    // above black the result is 255 whatever the pattern.
    const Case cases[] = {
        {40, 200, 40, 1},    {40, 200, 120, 128}, {40, 200, 200, 255}, {100, 100, 50, 255},
        {120, 100, 0, 255},  {0, 255, 0, 0},      {0, 1, 0, 127},      {10, 20, 0, 0},
    };
    cv::Mat black = capture(0), white = capture(0), pattern = capture(0);
    // One case per row, so a mix-up between pixels shows as well.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        black.row(i).setTo(cases[i].black);
        white.row(i).setTo(cases[i].white);
        pattern.row(i).setTo(cases[i].pattern);
    }
    cv::Mat result;
    AC_GeneratePatternResultImage(black, white, pattern, result);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t2cvutils::cvGet2DMono(result, i, 0), cases[i].result);
        EXPECT_EQ(t2cvutils::cvGet2DMono(result, i, kCaptureWidth - 1), cases[i].result);
    }
}

TEST(CaptureNormalisation, IdenticalCapturesGiveBlankImageWithoutCandidates)
{
    cv::Mat same = capture(90);
    // Starts at 0 so that the 255s checked below must have been written by the call.
    cv::Mat result = capture(0);
    AC_GeneratePatternResultImage(same, same, same, result);
    EXPECT_EQ(cv::countNonZero(result != 255), 0);
    EXPECT_TRUE(refinedCandidates(result).empty());
}

TEST(CaptureNormalisation, WrongSizedCaptureGivesBlankImage)
{
    cv::Mat result;
    AC_GeneratePatternResultImage(capture(0), capture(200), cv::Mat(10, 10, CV_8UC1, cv::Scalar(0)), result);
    // The size comes first, because an image of another size could also have no pixel different
    // from 255.
    ASSERT_EQ(result.size(), cv::Size(kCaptureWidth, kCaptureHeight));
    EXPECT_EQ(cv::countNonZero(result != 255), 0);
}

TEST(CaptureNormalisation, HistogramLeavesOutGrey255)
{
    cv::Mat image = imageWithBins({{0, 7}, {254, 3}});
    cv::Mat hist;
    calcHistogram(image, hist);
    ASSERT_EQ(hist.total(), 255u);
    EXPECT_EQ(hist.at<float>(0), 7.0f);
    EXPECT_EQ(hist.at<float>(254), 3.0f);
    // The total of 7 + 3 shows that the 255 filling went into no bin.
    EXPECT_EQ(cv::sum(hist)[0], 10.0);
}

TEST(ThresholdCandidates, CountMustExceedAWidthTenth)
{
    // 128 = 1280 / 10 is not enough, 129 is; bin 0 never counts.
    EXPECT_EQ(refinedCandidates(imageWithBins({{0, 5000}, {30, 128}, {40, 129}})), std::vector<int>{40});
}

TEST(ThresholdCandidates, TwentyStayAscendingTwentyOneAreRefined)
{
    std::vector<std::pair<int, int>> bins;
    for (int i = 0; i < 20; ++i)
        bins.push_back({200 - 2 * i, 1000 + i});  // counts rise as grey falls
    std::vector<int> ascending;
    for (int i = 19; i >= 0; --i)
        ascending.push_back(200 - 2 * i);
    // All twenty levels survive although they are only 2 apart, so no spacing was applied.
    EXPECT_EQ(refinedCandidates(imageWithBins(bins)), ascending);

    // The twenty-first level triggers the refinement: after 100 comes 162 with count 1019, then
    // 164 and 166 drop out as too close, and 168 stays.
    bins.push_back({100, 3000});
    // Most populated level first, then down in count, no two levels less than 5 apart.
    EXPECT_EQ(refinedCandidates(imageWithBins(bins)), (std::vector<int>{100, 162, 168, 174, 180, 186, 192, 198}));
}

TEST(ThresholdCandidates, WithoutRefineStayAscending)
{
    // Twenty-five levels would be enough for refinement, so only the false flag keeps the full
    // list.
    std::vector<std::pair<int, int>> bins;
    for (int t = 100; t <= 124; ++t)
        bins.push_back({t, 200 + 10 * (t - 100)});
    std::vector<int> candidates;
    selectThresholdUsingHistogram(imageWithBins(bins), candidates, false);
    ASSERT_EQ(candidates.size(), 25u);
    EXPECT_EQ(candidates.front(), 100);
    EXPECT_EQ(candidates.back(), 124);
}

TEST(ThresholdCandidates, RefinedBandAndSpacing)
{
    struct Case {
        const char* name;
        int firstGrey;
        int firstCount;
        int countStep;
        std::vector<int> expected;
    };
    // In the rising case 250 and 240 are the 20th and 21st largest counts. Grey 104 has 240, below
    // 245, and so is missing although it lies 5 from 109.
    const Case cases[] = {
        // Band level (250 + 240) / 2 = 245: lo 105, hi 124, then levels at least 5 apart.
        {"rising counts", 100, 200, 10, {124, 119, 114, 109}},
        {"equal counts", 50, 300, 0, {50, 55, 60, 65, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> bins;
        for (int i = 0; i < 25; ++i)
            bins.push_back({c.firstGrey + i, c.firstCount + c.countStep * i});
        EXPECT_EQ(refinedCandidates(imageWithBins(bins)), c.expected);
    }
}

TEST(ThresholdCandidates, EqualCountsKeepTheExchangeSortOrder)
{
    // The exchange sort meets 100 first, then lets 110 (larger) take its place; the second pass
    // brings 105 up before 100: 110, 105, 100. A stable sort would give 110, 100, 105.
    std::vector<std::pair<int, int>> bins = {{100, 200}, {105, 200}, {110, 300}};
    // Eighteen filler levels bring the total to 21, enough for sorting; their count of 150 passes
    // the limit of 128 but stays behind the three levels under test.
    for (int t = 200; t < 218; ++t)
        bins.push_back({t, 150});
    const std::vector<int> candidates = refinedCandidates(imageWithBins(bins));
    ASSERT_GE(candidates.size(), 3u);
    EXPECT_EQ(std::vector<int>(candidates.begin(), candidates.begin() + 3), (std::vector<int>{110, 105, 100}));
}
