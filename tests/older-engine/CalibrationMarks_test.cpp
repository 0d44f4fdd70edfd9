// The older window's mark layouts by device type, their margins, and the disc pattern.
#include "setup-older/marks/CalibrationMarks.h"

#include "T3SetupCtrl/link/T3Types.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <vector>

namespace {

struct Margin {
    int w, h;
    bool autoLayout;
    eDeviceType type;
    double margin;
};

// The type 1 manual margin is 10 at 1280 x 800 and grows with a 16:10 window, 10 x 900 / 800 =
// 11.25 at 1440 x 900, yet is 10 again at 1920 x 1080. Type 2 has the wide margin in the manual
// layout too, and no device type gives 0.
const Margin kMargins[] = {
    {1280, 800, false, DEVICE_TYPE_1, 10.0},  {1440, 900, false, DEVICE_TYPE_1, 11.25},
    {1920, 1080, false, DEVICE_TYPE_1, 10.0}, {1920, 1080, true, DEVICE_TYPE_1, 105.0},
    {1280, 800, true, DEVICE_TYPE_1, 70.0},   {1920, 1080, false, DEVICE_TYPE_2, 105.0},
    {1024, 768, true, DEVICE_TYPE_2, 58.0},   {1366, 768, false, DEVICE_TYPE_2, 74.34375},
    {1280, 800, true, DEVICE_NONE, 0.0},      {1280, 800, false, DEVICE_NONE, 0.0},
};

// The expected marks are every pairing of xs with ys, so a coordinate is written once and rowByRow
// alone decides at which entry a pair is stored.
struct Layout {
    const char* name;
    int w, h;
    bool autoLayout;
    eDeviceType type;
    int count;                  // marks laid out; the rest of the 25 are (0, 0)
    std::vector<float> xs, ys;  // the grid's columns and rows
    bool rowByRow;              // entry = row x columns + column, else column x rows + row
};

const Layout kLayouts[] = {
    {"type 1 auto",
     1280,
     800,
     true,
     DEVICE_TYPE_1,
     20,
     {70.333336f, 450, 640, 829.66669f, 1209.3334f},
     {70.333336f, 290, 509.66666f, 729.33331f},
     true},
    {"type 1 manual",
     1280,
     800,
     false,
     DEVICE_TYPE_1,
     25,
     {10.5f, 325.25f, 640, 954.75f, 1269.5f},
     {10.5f, 205.25f, 400, 594.75f, 789.5f},
     false},
    {"type 1 manual, not 16:10",
     1920,
     1080,
     false,
     DEVICE_TYPE_1,
     25,
     {10.5f, 485.25f, 960, 1434.75f, 1909.5f},
     {10.5f, 275.25f, 540, 804.75f, 1069.5f},
     false},
    {"type 2 auto",
     1280,
     800,
     true,
     DEVICE_TYPE_2,
     16,
     {70.333336f, 450, 829.66669f, 1209.3334f},
     {70.333336f, 290, 509.66666f, 729.33331f},
     true},
    {"type 2 manual",
     1280,
     800,
     false,
     DEVICE_TYPE_2,
     16,
     {70.333336f, 450, 829.66669f, 1209.3334f},
     {70.333336f, 290, 509.66666f, 729.33331f},
     false},
    {"no device type", 1280, 800, true, DEVICE_NONE, 0, {}, {}, true},
};

// The pattern of a w x h window as an 8-bit grey image.
cv::Mat paint(int w, int h, eDeviceType type, int ceiling, Point2D32f* marks)
{
    // The auto layout is fixed here, so the marks come back row by row; the disc test's index r x
    // columns + c relies on that.
    older::InitialCalibration(w, h, true, type, marks);
    QImage image(w, h, QImage::Format_Grayscale8);
    // Mid-grey is neither of the pattern's two colours, so a pixel that OnDrawPattern leaves
    // unpainted fails the checks for pure black and white.
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    older::OnDrawPattern(painter, w, h, marks, type, ceiling);
    painter.end();
    // The Mat only borrows the QImage's memory, which is gone on return, hence the clone. The
    // stride is bytesPerLine because Qt pads scan lines to four bytes.
    return cv::Mat(h, w, CV_8UC1, image.bits(), static_cast<size_t>(image.bytesPerLine())).clone();
}

// Diameter of the dark disc through (x, y) along its row, pixels.
int diameterAt(const cv::Mat& image, int x, int y)
{
    // Each scan stops at the last dark pixel or at the image edge, and tests the index before it
    // reads. Dark from 590 to 690 gives 690 - 590 + 1 = 101.
    int left = x, right = x;
    while (left > 0 && image.at<uchar>(y, left - 1) < 128)
        --left;
    while (right + 1 < image.cols && image.at<uchar>(y, right + 1) < 128)
        ++right;
    // A light start pixel gives 0, which is far from both expected diameters, so a missing disc
    // fails the size check.
    return image.at<uchar>(y, x) < 128 ? right - left + 1 : 0;
}

}  // namespace

TEST(OlderCalibrationMarks, MarginByDeviceType)
{
    // Exact comparison works because the expected margins, 11.25 and 74.34375 included, have exact
    // binary values.
    for (const Margin& m : kMargins)
        EXPECT_EQ(older::getCalPatternMargin(m.w, m.h, m.autoLayout, m.type), m.margin)
            << m.w << "x" << m.h << " auto " << m.autoLayout << " type " << m.type;
}

TEST(OlderCalibrationMarks, LayoutsByDeviceType)
{
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        Point2D32f marks[kMaxMarks];
        older::InitialCalibration(l.w, l.h, l.autoLayout, l.type, marks);
        const int columns = static_cast<int>(l.xs.size());
        const int rows = static_cast<int>(l.ys.size());
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                // Row 1, column 2 is entry 1 x 5 + 2 = 7 row by row with five columns, but entry 2
                // x 5 + 1 = 11 column by column with five rows.
                const int entry = l.rowByRow ? r * columns + c : c * rows + r;
                EXPECT_FLOAT_EQ(marks[entry].x, l.xs[static_cast<size_t>(c)]) << r << "," << c;
                EXPECT_FLOAT_EQ(marks[entry].y, l.ys[static_cast<size_t>(r)]) << r << "," << c;
            }
        }
        // With no device type the grid is empty and the loops above check nothing, so this loop
        // covers all 25 entries.
        for (int k = l.count; k < kMaxMarks; ++k)
            EXPECT_EQ(marks[k], Point2D32f(0, 0)) << k;
    }
}

TEST(OlderCalibrationMarks, PatternDrawsLargeDiscsAlongTheFarRowAndTheOuterColumns)
{
    struct Pattern {
        eDeviceType type;
        int ceiling;
        int columns;
        int largeCount;
    };
    // The large discs are the far row plus the two outer discs of the other three rows: 5 + 2 x 3
    // = 11 with five columns, 4 + 2 x 3 = 10 with four.
    const Pattern kPatterns[] = {
        {DEVICE_TYPE_1, 0, 5, 11}, {DEVICE_TYPE_1, 1, 5, 11}, {DEVICE_TYPE_2, 0, 4, 10}, {DEVICE_TYPE_2, 1, 4, 10}};
    for (const Pattern& p : kPatterns) {
        SCOPED_TRACE(testing::Message() << "type " << p.type << ", ceiling " << p.ceiling);
        Point2D32f marks[kMaxMarks];
        const cv::Mat image = paint(1280, 800, p.type, p.ceiling, marks);
        int large = 0;
        // Row 0 is the top of the window; with a ceiling mount the large row is the bottom one.
        const int farRow = p.ceiling ? 3 : 0;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < p.columns; ++c) {
                const Point2D32f& m = marks[r * p.columns + c];
                const int d = diameterAt(image, qRound(m.x), qRound(m.y));
                const bool expectLarge = r == farRow || c == 0 || c == p.columns - 1;
                // Radius 50 or 40 at 1280 x 800, drawn with the one-pixel pen around the box.
                EXPECT_NEAR(d, expectLarge ? 101 : 81, 1) << r << "," << c;
                // 91 is midway between the two diameters, so a deviation of one pixel cannot
                // change the count.
                large += d > 91 ? 1 : 0;
            }
        }
        EXPECT_EQ(large, p.largeCount);
        // Only white and the black discs.
        EXPECT_EQ(cv::countNonZero((image != 0) & (image != 255)), 0);
    }
    Point2D32f marks[kMaxMarks];
    // Without a device type the grey still has to be covered with white, but no disc may appear.
    const cv::Mat blank = paint(1280, 800, DEVICE_NONE, 0, marks);
    EXPECT_EQ(cv::countNonZero(blank != 255), 0);
}
