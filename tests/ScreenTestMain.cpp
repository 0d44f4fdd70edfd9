// gtest main for widget tests that need a screen of a given size: --screen=WxH gives the offscreen
// platform one screen of that size at (0, 0); without it the screen is T3_TEST_SCREEN ("WxH").
#include "tests/OffscreenScreens.h"

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#ifndef T3_TEST_SCREEN
#error "T3_TEST_SCREEN must name the default screen, for example \"1280x800\""
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::vector<char*> args(argv, argv + argc);
    QByteArray screen = T3_TEST_SCREEN;
    for (auto it = args.begin(); it != args.end(); ++it) {
        const QByteArray arg(*it);
        if (arg.startsWith("--screen=")) {
            screen = arg.mid(static_cast<int>(sizeof "--screen=") - 1);
            args.erase(it);
            break;
        }
    }
    int width = 0;
    int height = 0;
    char tail = 0;
    QTemporaryFile config;
    if (std::sscanf(screen.constData(), "%dx%d%c", &width, &height, &tail) != 2 || width <= 0 || height <= 0
        || !testsupport::writeOffscreenScreens({QRect(0, 0, width, height)}, config)) {
        std::fprintf(stderr, "bad or unwritable screen %s\n", screen.constData());
        return 2;
    }
    QByteArray platform = testsupport::offscreenPlatformArgument(config);
    args.push_back(const_cast<char*>("-platform"));
    args.push_back(platform.data());
    args.push_back(nullptr);
    int appArgc = static_cast<int>(args.size()) - 1;
    QApplication app(appArgc, args.data());
    return RUN_ALL_TESTS();
}
