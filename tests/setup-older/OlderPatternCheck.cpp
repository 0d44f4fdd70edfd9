/*
 * Compares a painted calibration picture, pixel by pixel, with the disc layout worked out from the
 * mark positions. The expected discs are listed first, then each is probed around its edge, and a
 * last scan of the whole picture finds paint anywhere else. The probes catch missing or wrongly
 * sized discs, which the scan alone would let pass.
 */
#include "tests/setup-older/OlderPatternCheck.h"

#include "T3SetupCtrl/link/T2Utils.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace oldercalibtest {

namespace {

struct Disc {
    int x, y, radius;
};

bool black(const QImage& picture, int x, int y)
{
    return picture.pixel(x, y) == qRgb(0, 0, 0);
}

bool white(const QImage& picture, int x, int y)
{
    return picture.pixel(x, y) == qRgb(255, 255, 255);
}

}  // namespace

// The marks are read row by row, 20 points for type 1 and 16 for type 2. For another type they are
// not read, and the picture must be wholly white.
void expectDiscPatternAtLayout(const QImage& picture, const Point2D32f* marks, eDeviceType type, int ceiling)
{
    const int w = picture.width();
    const int h = picture.height();
    int large = 0;
    int small = 0;
    T2Utils::getAutoCalPatternSize(w, h, &large, &small);
    const int columns = type == DEVICE_TYPE_1 ? 5 : type == DEVICE_TYPE_2 ? 4 : 0;
    const int farRow = ceiling ? 3 : 0;

    std::vector<Disc> discs;
    for (int r = 0; r < 4 && columns > 0; ++r) {
        for (int c = 0; c < columns; ++c) {
            const Point2D32f& mark = marks[r * columns + c];
            // Five columns give 5 + 3 * 2 = 11 large discs and 9 small; four columns give 10 and
            // 6.
            const bool isLarge = r == farRow || c == 0 || c == columns - 1;
            discs.push_back({qRound(mark.x), qRound(mark.y), isLarge ? large : small});
        }
    }
    // Each disc: black up to just inside its radius, white just outside it; a small disc is
    // white where a large one would still be black.
    for (const Disc& d : discs) {
        SCOPED_TRACE(testing::Message() << "disc at " << d.x << ", " << d.y << " radius " << d.radius);
        for (int side : {-1, 1}) {
            EXPECT_TRUE(black(picture, d.x + side * (d.radius - 2), d.y));
            EXPECT_TRUE(black(picture, d.x, d.y + side * (d.radius - 2)));
            EXPECT_TRUE(white(picture, d.x + side * (d.radius + 2), d.y));
            EXPECT_TRUE(white(picture, d.x, d.y + side * (d.radius + 2)));
        }
    }
    // Nothing but the discs: every other pixel is white; the one-pixel outline may reach one
    // pixel past the radius.
    int strays = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (white(picture, x, y))
                continue;
            bool onDisc = false;
            for (const Disc& d : discs) {
                const int dx = x - d.x;
                const int dy = y - d.y;
                const int reach = d.radius + 1;
                // With radius 10 the reach is 11: offset (11, 0) gives 121 and belongs, (11, 1)
                // gives 122 and does not.
                onDisc = onDisc || dx * dx + dy * dy <= reach * reach;
            }
            // A grey pixel is a stray even inside a disc, so smoothed edges fail.
            onDisc = onDisc && black(picture, x, y);
            strays += onDisc ? 0 : 1;
        }
    }
    EXPECT_EQ(strays, 0) << "pixels neither white nor on a disc";
    EXPECT_EQ(static_cast<int>(discs.size()), type == DEVICE_TYPE_1 ? 20 : type == DEVICE_TYPE_2 ? 16 : 0);
}

}  // namespace oldercalibtest
