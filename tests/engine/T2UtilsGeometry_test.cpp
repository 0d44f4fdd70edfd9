#include "T3SetupCtrl/link/T2Utils.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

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

// Screen arrangements to run the window-rectangle test under, one per process (the platform reads
// its screens once): run with --screens=<name>; without it the offscreen platform has one screen.
struct ScreenLayout {
    const char* name;
    std::vector<QRect> screens;
    int first, second;            // the screens expected in out[0] and out[1], -1 for the null rectangle
    int olderFirst, olderSecond;  // the same for the older program's variant over screens 0 and 1

    QRect expected(int screen) const { return screen < 0 ? QRect() : screens[static_cast<size_t>(screen)]; }
};
const ScreenLayout kScreenLayouts[] = {
    // One above the other: equal left edges are never swapped, the lower-numbered screen stays first.
    {"stacked", {QRect(0, 0, 1280, 800), QRect(0, 800, 1280, 800)}, 0, 1, 0, 1},
    // A secondary screen left of the primary (negative left edge) comes first. The exchange sort
    // then puts screen 1 before screen 0 although both have left edge 0: moving screen 2 to the
    // front swapped screen 0 behind screen 1.
    // The older variant never looks at screen 2.
    {"leftAndStacked", {QRect(0, 0, 1280, 800), QRect(0, 800, 1280, 800), QRect(-1920, 0, 1920, 1080)}, 2, 1, 0, 1},
    // Each screen further left than the one before: the older variant exchanges screens 0 and 1.
    {"leftOfLeft", {QRect(0, 0, 1280, 800), QRect(-1280, 0, 1280, 800), QRect(-3200, 0, 1920, 1080)}, 2, 1, 1, 0},
    // A lone screen right of x = 0 stays first: the null rectangle after it is no screen.
    {"loneRight", {QRect(100, 50, 1280, 800)}, 0, -1, 0, -1},
};
const ScreenLayout* g_layout = nullptr;

TEST(T2Utils, WindowRectOfTheLeftmostScreens)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QRect rects[2] = {QRect(1, 2, 3, 4), QRect(5, 6, 7, 8)};
    T2Utils::getWindowRect(rects);
    EXPECT_EQ(T2Utils::getDpiRatio(&rects[0]), 1.0);
    if (g_layout == nullptr) {
        ASSERT_EQ(screens.size(), 1);
        EXPECT_EQ(rects[0], screens.front()->geometry());
        EXPECT_FALSE(rects[0].isEmpty());
        EXPECT_TRUE(rects[1].isNull());
        EXPECT_EQ(rects[1].width(), 0);
        EXPECT_EQ(rects[1].height(), 0);
        return;
    }
    SCOPED_TRACE(g_layout->name);
    ASSERT_EQ(screens.size(), static_cast<qsizetype>(g_layout->screens.size()));
    for (int i = 0; i < static_cast<int>(screens.size()); ++i)
        ASSERT_EQ(screens[i]->geometry(), g_layout->screens[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(rects[0], g_layout->expected(g_layout->first));
    EXPECT_EQ(rects[1], g_layout->expected(g_layout->second));
}

TEST(T2Utils, OlderWindowRectOfScreens0And1)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QRect rects[2] = {QRect(1, 2, 3, 4), QRect(5, 6, 7, 8)};
    T2Utils::getWindowRectOfFirstTwoScreens(rects);
    if (g_layout == nullptr) {
        ASSERT_EQ(screens.size(), 1);
        EXPECT_EQ(rects[0], screens.front()->geometry());
        EXPECT_TRUE(rects[1].isNull());
        return;
    }
    SCOPED_TRACE(g_layout->name);
    EXPECT_EQ(rects[0], g_layout->expected(g_layout->olderFirst));
    EXPECT_EQ(rects[1], g_layout->expected(g_layout->olderSecond));
}

// The offscreen platform's screen set as its configuration file describes it.
bool writeScreenConfig(const ScreenLayout& layout, QTemporaryFile& file)
{
    QJsonArray screens;
    for (size_t i = 0; i < layout.screens.size(); ++i) {
        const QRect& r = layout.screens[i];
        screens.append(QJsonObject{{"name", QString("screen%1").arg(i)},
                                   {"x", r.x()},
                                   {"y", r.y()},
                                   {"width", r.width()},
                                   {"height", r.height()},
                                   {"logicalDpi", 96},
                                   {"logicalBaseDpi", 96},
                                   {"dpr", 1}});
    }
    if (!file.open())
        return false;
    file.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson());
    file.flush();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::vector<char*> args(argv, argv + argc);
    QTemporaryFile config;
    QByteArray platform;
    for (auto it = args.begin(); it != args.end(); ++it) {
        const QByteArray arg(*it);
        if (!arg.startsWith("--screens="))
            continue;
        const QByteArray name = arg.mid(static_cast<int>(std::strlen("--screens=")));
        for (const ScreenLayout& layout : kScreenLayouts) {
            if (name == layout.name)
                g_layout = &layout;
        }
        if (g_layout == nullptr || !writeScreenConfig(*g_layout, config)) {
            std::fprintf(stderr, "unknown or unwritable screen layout %s\n", name.constData());
            return 2;
        }
        args.erase(it);
        break;
    }
    if (g_layout != nullptr) {
        platform = "offscreen:configfile=" + QFile::encodeName(config.fileName());
        args.push_back(const_cast<char*>("-platform"));
        args.push_back(platform.data());
    }
    args.push_back(nullptr);
    int appArgc = static_cast<int>(args.size()) - 1;
    QGuiApplication app(appArgc, args.data());
    return RUN_ALL_TESTS();
}
