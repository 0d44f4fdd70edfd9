// gtest main for tests that look at real windows on an X server of their own size: run with
// --screen=<width>x<height>; the process starts an Xvfb of that size, runs its tests there on Qt's
// xcb platform and ends the server with them.
#include "tests/control/XvfbDisplay.h"

#include <QApplication>

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

using calibtest::XvfbDisplay;

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int width = 0;
    int height = 0;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::sscanf(argv[i], "--screen=%dx%d", &width, &height) != 2)
            args.push_back(argv[i]);
    }
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: %s --screen=<width>x<height> [gtest options]\n", argv[0]);
        return 2;
    }
    XvfbDisplay display(width, height);
    if (display.name().empty()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    qputenv("DISPLAY", display.name().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    args.push_back(nullptr);
    int appArgc = static_cast<int>(args.size()) - 1;
    QApplication app(appArgc, args.data());
    return RUN_ALL_TESTS();
}
