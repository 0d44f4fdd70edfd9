#include "setup-older/engine/PatternGrid.h"

#include "setup-older/engine/ACResultBlock.h"

namespace older {

namespace {

// Each disc's box as fractions of the screen rectangle's width (X) and height (Y), by grid index.
// The boxes of a row follow the trapezoid in which the camera sees the screen.
constexpr double adblPercentRangeMinX[kPatternCount] = {0.12, 0.34, 0.54, 0.74, 0.1, 0.3,  0.57, 0.79,
                                                        0.04, 0.26, 0.61, 0.85, 0.0, 0.21, 0.65, 0.9};
constexpr double adblPercentRangeMaxX[kPatternCount] = {0.3,  0.5,  0.7,  0.88, 0.26, 0.49, 0.74, 0.92,
                                                        0.21, 0.48, 0.79, 0.96, 0.15, 0.46, 0.85, 1.0};
constexpr double adblPercentRangeMinY[kPatternCount] = {0.05, 0.0, 0.0, 0.05, 0.22, 0.14, 0.14, 0.22,
                                                        0.4,  0.3, 0.3, 0.4,  0.7,  0.7,  0.7,  0.7};
constexpr double adblPercentRangeMaxY[kPatternCount] = {0.22, 0.14, 0.14, 0.22, 0.4, 0.3, 0.3, 0.4,
                                                        0.7,  0.7,  0.7,  0.7,  1.0, 1.0, 1.0, 1.0};

}  // namespace

bool isCenterPattern(int i)
{
    return i == 5 || i == 6 || i == 9 || i == 10 || i == 13 || i == 14;
}

bool isFarCornerPattern(int i)
{
    return i == 0 || i == 3;
}

int SortPoint_New(const cv::Rect& rect, double x, double y)
{
    const double left = rect.x;
    const double top = rect.y;
    const double w = rect.width;
    const double h = rect.height;
    for (int i = 0; i < kPatternCount; ++i) {
        // Box bounds truncated toward zero, as whole pixels.
        const int minX = static_cast<int>(left + w * adblPercentRangeMinX[i]);
        const int maxX = static_cast<int>(left + w * adblPercentRangeMaxX[i]);
        const int minY = static_cast<int>(top + h * adblPercentRangeMinY[i]);
        const int maxY = static_cast<int>(top + h * adblPercentRangeMaxY[i]);
        if (x >= minX && x <= maxX && y >= minY && y <= maxY)
            return i;
    }
    return -1;
}

}  // namespace older
