// The border search's window-space gates on drawn blobs, through run objects that map camera
// pixels one to one onto window pixels (no distortion, identity homography), so that what is
// drawn is what the gates measure.
#include "setup-older/engine/BorderPatterns.h"

#include "T3SetupCtrl/engine/Calibration.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "setup-older/engine/ACResultBlock.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;

class OlderBorderPatterns : public ::testing::Test {
protected:
    void SetUp() override
    {
        const double params[kCalibParamCount] = {0, 0, 0, 0, 0, 0, 0, 0, 640, 360, 0, 0, 0};
        model.setParameters(params);
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 9, homography.h);
        older::m_psCalibWide = &model;
        older::m_psCalibration = &homography;
        older::g_val.nScreenWidth = kW;
        older::g_val.nScreenHeight = kH;
        int small = 0;
        T2Utils::getAutoCalPatternSize(kW, kH, &radius, &small);
        // Targets far apart, except index 4, which shares a corner of its box with index 2.
        for (int i = 0; i < older::kPatternCount; ++i)
            older::acWindow[i] = CvPointD(100.0 + 150.0 * (i % 8), 120.0 + 300.0 * (i / 8));
        older::acWindow[4] = CvPointD(older::acWindow[2].x + 60.0, older::acWindow[2].y + 60.0);
    }
    void TearDown() override
    {
        older::m_psCalibWide = nullptr;
        older::m_psCalibration = nullptr;
    }

    // What one threshold accepts for each index from the image.
    std::vector<int> accepted(const cv::Mat& image, bool farCornersOnly)
    {
        QVector<QPointF> lists[older::kPatternCount];
        older::recogBorderPattern(image, 100, farCornersOnly, lists);
        std::vector<int> n;
        for (const QVector<QPointF>& l : lists)
            n.push_back(static_cast<int>(l.size()));
        return n;
    }

    static cv::Point at(int i) { return cv::Point(int(older::acWindow[i].x), int(older::acWindow[i].y)); }

    CalibrationWide model;
    Calibration homography;
    int radius = 0;
};

// The traced outline of a drawn blob, as the search measures it.
std::vector<cv::Point> outline(const cv::Mat& blob)
{
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(blob > 100, contours, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    return contours.front();
}

// A disc with a bite out of its lower right, sized so that its outline encloses `fraction` of the
// drawn disc's area while its box stays that of the whole disc.
cv::Mat bittenDisc(cv::Point centre, int radius, double fraction)
{
    const double area = M_PI * radius * radius;
    for (int bite = 1; bite < radius; ++bite) {
        cv::Mat m(kH, kW, CV_8UC1, cv::Scalar(0));
        cv::circle(m, centre, radius, cv::Scalar(200), cv::FILLED);
        const int d = int(0.75 * radius);
        cv::circle(m, centre + cv::Point(d, d), bite, cv::Scalar(0), cv::FILLED);
        if (cv::contourArea(outline(m)) <= fraction * area)
            return m;
    }
    return cv::Mat();
}

}  // namespace

TEST_F(OlderBorderPatterns, AcceptsDiscsOfTheDrawnSize)
{
    cv::Mat image(kH, kW, CV_8UC1, cv::Scalar(0));
    cv::circle(image, at(1), radius, cv::Scalar(200), cv::FILLED);
    // A centre index is never a target.
    cv::circle(image, at(5), radius, cv::Scalar(200), cv::FILLED);
    const std::vector<int> n = accepted(image, false);
    EXPECT_EQ(n[1], 1);
    EXPECT_EQ(n[5], 0);
    EXPECT_EQ(accepted(image, true)[1], 0);
}

TEST_F(OlderBorderPatterns, RejectsBoxesOutside95To115PercentOfTheDiameter)
{
    // Ellipses 93 and 117 px wide (of a 100 px diameter) whose height and area pass the gates.
    const cv::Size kAxes[] = {{46, 52}, {58, 47}};
    for (const cv::Size& axes : kAxes) {
        SCOPED_TRACE(axes.width);
        cv::Mat image(kH, kW, CV_8UC1, cv::Scalar(0));
        cv::ellipse(image, at(1), axes, 0.0, 0.0, 360.0, cv::Scalar(200), cv::FILLED);
        const std::vector<cv::Point> o = outline(image);
        const cv::Rect box = cv::boundingRect(o);
        const double d = 2.0 * radius, a = M_PI * radius * radius;
        ASSERT_TRUE(box.width < 0.95 * d || box.width > 1.15 * d) << box.width;
        ASSERT_TRUE(box.height >= 0.95 * d && box.height <= 1.15 * d) << box.height;
        ASSERT_TRUE(cv::contourArea(o) >= 0.9 * a && cv::contourArea(o) <= 1.1 * a) << cv::contourArea(o);
        EXPECT_EQ(accepted(image, false)[1], 0);
    }
}

TEST_F(OlderBorderPatterns, FarCornersTakeAnAreaDownTo88Percent)
{
    cv::Mat image = bittenDisc(at(3), radius, 0.89) | bittenDisc(at(1), radius, 0.89);
    ASSERT_FALSE(image.empty());
    const std::vector<int> n = accepted(image, false);
    EXPECT_EQ(n[3], 1);  // far corner
    EXPECT_EQ(n[1], 0);
}

TEST_F(OlderBorderPatterns, ABlobInTwoTargetBoxesGoesToTheLowerIndex)
{
    cv::Mat image(kH, kW, CV_8UC1, cv::Scalar(0));
    const cv::Point between(int(older::acWindow[2].x + 30.0), int(older::acWindow[2].y + 30.0));
    cv::circle(image, between, radius, cv::Scalar(200), cv::FILLED);
    const std::vector<int> n = accepted(image, false);
    EXPECT_EQ(n[2], 1);
    EXPECT_EQ(n[4], 0);
}
