#include "T3SetupCtrl/control/CalibrationMarks.h"

#include "T3SetupCtrl/control/PenMarker.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <QPainter>
#include <QRect>
#include <QtGlobal>

#include <algorithm>

namespace {

constexpr int kGridRows = 4;
constexpr int kAutoColumns = 5;
constexpr int kManualColumns = 4;
constexpr int kAutoMarks = kGridRows * kAutoColumns;
constexpr int kMarkerCells = 6;  // cells per side of a marker: the dark ring and the 4 x 4 code

// Tuning lists the auto positions column by column: the mark of row r, column c goes to 4c + r.
constexpr int kTuningOrder[kAutoMarks] = {0, 4, 8,  12, 16, 1, 5, 9,  13, 17,
                                          2, 6, 10, 14, 18, 3, 7, 11, 15, 19};

float roundedToFloat(double v)
{
    return static_cast<float>(qRound(static_cast<float>(v)));
}

// The id drawn at a grid position: ceiling mount turns the grid by 180 degrees, rear projection
// mirrors it left to right.
int patternId(int row, int column, int ceiling, int rear)
{
    const int r = ceiling ? kGridRows - 1 - row : row;
    const int c = (ceiling != 0) != (rear != 0) ? kAutoColumns - 1 - column : column;
    return r * kAutoColumns + c;
}

} // namespace

void InitialCalibration(int w, int h, bool autoLayout, Point2D32f* marks)
{
    const double m = T2Utils::getCalPatternMargin(w, h, autoLayout);
    std::fill(marks, marks + kMaxMarks, Point2D32f(0.0f, 0.0f));
    const double sx = (w - 1) - 2 * m;
    const double sy = (h - 1) - 2 * m;

    if (autoLayout) {
        // Column 2 sits at the window's centre, off the margin grid; the others take steps k = 0 to 3.
        constexpr int kStep[kAutoColumns] = {0, 1, -1, 2, 3};
        for (int r = 0; r < kGridRows; ++r) {
            const float y = roundedToFloat(r * sy / 3 + m);
            for (int c = 0; c < kAutoColumns; ++c) {
                const float x = c == 2 ? static_cast<float>(w / 2) : roundedToFloat(kStep[c] * sx / 3 + m);
                marks[r * kAutoColumns + c] = Point2D32f(x, y);
            }
        }
        return;
    }
    // The 1 inside the numerators puts every manual mark a third of a pixel right of and below
    // its grid point, and the positions stay unrounded: the manual fit's targets are exactly these.
    for (int c = 0; c < kManualColumns; ++c) {
        const double x = (c * sx + 1) / 3 + m;
        for (int r = 0; r < kGridRows; ++r) {
            const double y = (r * sy + 1) / 3 + m;
            marks[c * kGridRows + r] = Point2D32f(static_cast<float>(x), static_cast<float>(y));
        }
    }
}

void TuningOrder(Point2D32f* marks)
{
    Point2D32f saved[kMaxMarks];
    std::copy(marks, marks + kMaxMarks, saved);
    std::fill(marks, marks + kMaxMarks, Point2D32f(0.0f, 0.0f));
    const int count = std::clamp(MAX_CORNERS_WIDE_AC, 0, kAutoMarks);
    for (int i = 0; i < count; ++i)
        marks[kTuningOrder[i]] = saved[i];
}

QRect MarkerRect(const Point2D32f& mark)
{
    // The offset is taken in float, as the positions are held.
    const int left = qRound(mark.x - static_cast<float>(pen_marker::kHalf));
    const int top = qRound(mark.y - static_cast<float>(pen_marker::kHalf));
    return QRect(left, top, pen_marker::kSize, pen_marker::kSize);
}

void OnDrawPattern(QPainter& painter, int w, int h, const Point2D32f* marks, int ceiling, int rear)
{
    painter.save();
    painter.fillRect(0, 0, w, h, Qt::white);

    int large = 50;
    int small = 40;
    T2Utils::getAutoCalPatternSize(w, h, &large, &small);
    const int cell = (2 * large + 5) / 6;

    painter.setBrush(Qt::black);
    painter.setPen(QPen(Qt::black, 1));
    for (int r = 0; r < kGridRows; ++r) {
        for (int c = 0; c < kAutoColumns; ++c) {
            const Point2D32f& centre = marks[r * kAutoColumns + c];
            const int x = qRound(centre.x);
            const int y = qRound(centre.y);
            const unsigned char* cells = GetMarkerBitPattern(patternId(r, c, ceiling, rear));
            if (cells == nullptr) {
                painter.drawEllipse(x - large, y - large, 2 * large, 2 * large);
                continue;
            }
            for (int i = 0; i < kMarkerCells; ++i) {
                for (int j = 0; j < kMarkerCells; ++j) {
                    const int byte = rear ? kMarkerCells * i + kMarkerCells - 1 - j : kMarkerCells * i + j;
                    if (cells[byte] != 0)
                        painter.fillRect(x + (j - 3) * cell, y + (i - 3) * cell, cell, cell, Qt::black);
                }
            }
        }
    }
    painter.restore();
}
