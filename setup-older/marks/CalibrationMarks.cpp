#include "setup-older/marks/CalibrationMarks.h"

#include "T3SetupCtrl/link/T2Utils.h"

#include <QPainter>
#include <QtGlobal>

#include <algorithm>

namespace older {

namespace {

constexpr int kRows = 4;
constexpr int kType1Columns = 5;
constexpr int kType2Columns = 4;
constexpr int kType1ManualSide = 5;  // the 5 x 5 manual grid of device type 1

bool is16x10(int w, int h)
{
    return w * 800 == h * 1280;
}

}  // namespace

double getCalPatternMargin(int w, int h, bool autoLayout, eDeviceType type)
{
    switch (type) {
    case DEVICE_TYPE_1:
        if (!autoLayout)
            return is16x10(w, h) ? w * 10 / 1280.0 : 10.0;
        [[fallthrough]];
    case DEVICE_TYPE_2:
        // The newer program's auto margin, which does not depend on the manual mark count.
        return T2Utils::getCalPatternMargin(w, h, true);
    default:
        return 0.0;
    }
}

void InitialCalibration(int w, int h, bool autoLayout, eDeviceType type, Point2D32f* marks)
{
    const double m = getCalPatternMargin(w, h, autoLayout, type);
    std::fill(marks, marks + kMaxMarks, Point2D32f(0.0f, 0.0f));
    const double sx = (w - 1) - 2 * m;
    const double sy = (h - 1) - 2 * m;
    // The 1 (or 2 in quarters) in the numerators puts each mark a fraction of a pixel right of and
    // below its grid point, and positions stay unrounded.
    const auto third = [m](int k, double span) { return static_cast<float>((k * span + 1) / 3 + m); };
    const auto quarter = [m](int k, double span) { return static_cast<float>((k * span + 2) * 0.25 + m); };

    if (type == DEVICE_TYPE_1 && autoLayout) {
        // The middle column sits at the window's centre, off the grid of the other four.
        constexpr int kStep[kType1Columns] = {0, 1, -1, 2, 3};
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kType1Columns; ++c) {
                const float x = c == 2 ? static_cast<float>(w / 2) : third(kStep[c], sx);
                marks[kType1Columns * r + c] = Point2D32f(x, third(r, sy));
            }
        }
    } else if (type == DEVICE_TYPE_1) {
        for (int c = 0; c < kType1ManualSide; ++c) {
            for (int r = 0; r < kType1ManualSide; ++r)
                marks[kType1ManualSide * c + r] = Point2D32f(quarter(c, sx), quarter(r, sy));
        }
    } else if (type == DEVICE_TYPE_2) {
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kType2Columns; ++c) {
                const int entry = autoLayout ? kType2Columns * r + c : kRows * c + r;
                marks[entry] = Point2D32f(third(c, sx), third(r, sy));
            }
        }
    }
}

void OnDrawPattern(QPainter& painter, int w, int h, const Point2D32f* marks, eDeviceType type, int ceiling)
{
    painter.save();
    painter.fillRect(0, 0, w, h, Qt::white);
    if (type == DEVICE_TYPE_1 || type == DEVICE_TYPE_2) {
        int large = 0, small = 0;
        T2Utils::getAutoCalPatternSize(w, h, &large, &small);
        const int columns = type == DEVICE_TYPE_1 ? kType1Columns : kType2Columns;
        const int farRow = ceiling == 1 ? kRows - 1 : 0;
        painter.setPen(QPen());
        painter.setBrush(Qt::black);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const Point2D32f& centre = marks[columns * r + c];
                const int x = qRound(centre.x);
                const int y = qRound(centre.y);
                const int radius = r == farRow || c == 0 || c == columns - 1 ? large : small;
                painter.drawEllipse(x - radius, y - radius, 2 * radius, 2 * radius);
            }
        }
    }
    painter.restore();
}

}  // namespace older
