#include "T3SetupCtrl/link/T2Utils.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

TEST(T2Utils, MarkSizesAndMargins)
{
    struct Case {
        int w, h, manualMarks;
        int large, small;
        double autoMargin, manualMargin;
    };
    const Case cases[] = {
        {1280, 800, 16, 50, 40, 70.0, 70.0},
        {1440, 900, 16, 56, 45, 78.75, 78.75},
        {1680, 1050, 16, 66, 53, 91.875, 91.875},
        {1920, 1200, 16, 75, 60, 105.0, 105.0},
        {1280, 720, 16, 50, 40, 60.0, 60.0},  // sizes from the width; the height alone gives 45, 36
        {1024, 768, 16, 48, 38, 58.0, 58.0},
        {1280, 1024, 16, 64, 51, 74.0, 74.0},
        {1366, 768, 16, 53, 43, 74.34375, 74.34375},
        {1920, 1080, 16, 75, 60, 105.0, 105.0},
        {2560, 1440, 16, 100, 80, 140.0, 140.0},
        {1281, 720, 16, 50, 40, 70.015625, 70.015625},  // just past 1280: the wide branch
        // The 25-mark manual grid has its own margin; the auto margin does not change.
        {1280, 800, 25, 50, 40, 70.0, 10.0},
        {1440, 900, 25, 56, 45, 78.75, 11.25},
        {1920, 1080, 25, 75, 60, 105.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " manual " << c.manualMarks);
        MAX_CORNERS_WIDE_MC = c.manualMarks;
        int large = 0, small = 0;
        T2Utils::getAutoCalPatternSize(c.w, c.h, &large, &small);
        EXPECT_EQ(large, c.large);
        EXPECT_EQ(small, c.small);
        EXPECT_DOUBLE_EQ(T2Utils::getCalPatternMargin(c.w, c.h, true), c.autoMargin);
        EXPECT_DOUBLE_EQ(T2Utils::getCalPatternMargin(c.w, c.h, false), c.manualMargin);
    }
    MAX_CORNERS_WIDE_MC = 0;
}

TEST(T2Utils, WindowRectOfTheOnlyScreen)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    QRect rects[2] = {QRect(1, 2, 3, 4), QRect(5, 6, 7, 8)};
    T2Utils::getWindowRect(rects);
    EXPECT_EQ(rects[0], QGuiApplication::screens().front()->geometry());
    EXPECT_FALSE(rects[0].isEmpty());
    EXPECT_TRUE(rects[1].isNull());
    EXPECT_EQ(rects[1].width(), 0);
    EXPECT_EQ(rects[1].height(), 0);
    EXPECT_EQ(T2Utils::getDpiRatio(&rects[0]), 1.0);
}
