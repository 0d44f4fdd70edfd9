/*
 * Checks where the calibration marks lie, in which order they are listed, and how the pattern
 * painted from them looks and is recognised. InitialCalibration produces the positions; they are
 * compared with written-out numbers, reordered by TuningOrder, or painted and then read back pixel
 * by pixel or through recogMarkerAndCombine. The layouts depend on two global mark counts, which
 * the fixture sets before each test and zeroes afterwards.
 */
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "tests/engine/PatternPicture.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Expected column and row coordinates of one window size: five by four for the auto layout, four
// by four for the manual one. Empty manual lists mean that layout is not compared.
struct Layout {
    int w, h;
    std::vector<float> autoX, autoY, manualX, manualY;
};

// The auto values are whole pixels. For 1280 wide with margin 70, the outer columns are 70 and
// 1279 - 70 = 1209; a third of the 1139 between them is 379.67, giving 450 and 829 after rounding,
// and the centre column is 640. The manual values keep their fractions.
const Layout kLayouts[] = {
    {1280, 800, {70, 450, 640, 829, 1209}, {70, 290, 509, 729}, {70.333f, 450, 829.667f, 1209.333f},
     {70.333f, 290, 509.667f, 729.333f}},
    {1920, 1080, {105, 675, 960, 1244, 1814}, {105, 395, 684, 974}, {105.333f, 675, 1244.667f, 1814.333f},
     {105.333f, 395, 684.667f, 974.333f}},
    // Not 16:10: margin 74.34375, and the centre column at W / 2 off the margin grid.
    {1366, 768, {74, 480, 683, 885, 1291}, {74, 280, 487, 693}, {}, {}},
};

class CalibrationMarks : public ::testing::Test {
protected:
    void SetUp() override
    {
        MAX_CORNERS_WIDE_AC = 20;
        MAX_CORNERS_WIDE_MC = 16;
    }
    void TearDown() override
    {
        // Zero is the state without a known lens, so tests that run later do not inherit these
        // counts.
        MAX_CORNERS_WIDE_AC = 0;
        MAX_CORNERS_WIDE_MC = 0;
    }
};

} // namespace

TEST_F(CalibrationMarks, AutoAndManualLayouts)
{
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(testing::Message() << l.w << "x" << l.h);
        Point2D32f marks[kMaxMarks];
        InitialCalibration(l.w, l.h, true, marks);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 5; ++c) {
                // Auto marks run row by row: row 1, column 2 is entry 7, at (640, 290) in the
                // first layout. Whole pixels allow an exact comparison.
                EXPECT_EQ(marks[5 * r + c].x, l.autoX[c]) << r << "," << c;
                EXPECT_EQ(marks[5 * r + c].y, l.autoY[r]) << r << "," << c;
            }
        }
        for (int k = 20; k < kMaxMarks; ++k)
            EXPECT_EQ(marks[k], Point2D32f(0, 0));
        if (l.manualX.empty())
            continue;
        InitialCalibration(l.w, l.h, false, marks);
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                // Manual marks run column by column: column 1, row 2 is entry 6, at (450,
                // 509.667). The tolerance is for the thirds, which are written here to three
                // decimals.
                EXPECT_NEAR(marks[4 * c + r].x, l.manualX[c], 1e-3) << c << "," << r;
                EXPECT_NEAR(marks[4 * c + r].y, l.manualY[r], 1e-3) << c << "," << r;
            }
        }
        // The array is reused, so entries 16 to 19 still held auto marks before the second call;
        // zeros show that it clears what it does not fill.
        for (int k = 16; k < kMaxMarks; ++k)
            EXPECT_EQ(marks[k], Point2D32f(0, 0));
    }
}

// TuningOrder works in place, so the untouched autoMarks serve as the reference for the transposed
// order.
TEST_F(CalibrationMarks, TuningOrderListsColumnsTopToBottom)
{
    Point2D32f autoMarks[kMaxMarks];
    InitialCalibration(1280, 800, true, autoMarks);
    Point2D32f tuning[kMaxMarks];
    std::copy(std::begin(autoMarks), std::end(autoMarks), tuning);
    TuningOrder(tuning);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(tuning[4 * c + r], autoMarks[5 * r + c]) << r << "," << c;
    }
    EXPECT_EQ(tuning[1], autoMarks[5]);   // row 1, column 0
    EXPECT_EQ(tuning[4], autoMarks[1]);   // row 0, column 1
    // The last mark keeps its place, since 4 * 4 + 3 and 5 * 3 + 4 are both 19.
    EXPECT_EQ(tuning[19], autoMarks[19]);
    EXPECT_EQ(tuning[20], Point2D32f(0, 0));

    // Without auto marks (no known lens) nothing is carried over.
    MAX_CORNERS_WIDE_AC = 0;
    // Restores the row order and nonzero values first, so that the zeros below can only come from
    // TuningOrder.
    std::copy(std::begin(autoMarks), std::end(autoMarks), tuning);
    TuningOrder(tuning);
    for (int k = 0; k < kMaxMarks; ++k)
        EXPECT_EQ(tuning[k], Point2D32f(0, 0)) << k;
}

TEST_F(CalibrationMarks, PatternSizes)
{
    // 1280 x 800: A = 50, cell 17: markers 102 px square, discs 100 px across.
    Point2D32f marks[kMaxMarks];
    InitialCalibration(1280, 800, true, marks);
    const cv::Mat grey = pattern_picture::paint(1280, 800, marks, 0, 0);
    EXPECT_EQ(grey.at<unsigned char>(0, 0), 255);

    // Six cells of 17 pixels make 102, from 399 to 500. An even width has no middle pixel, hence
    // 51 to the left but 50 to the right.
    const int mx = 450, my = 290;  // marker 6: its dark ring spans 450 - 51 to 450 + 50
    EXPECT_EQ(grey.at<unsigned char>(my, mx - 51), 0);
    EXPECT_EQ(grey.at<unsigned char>(my, mx + 50), 0);
    EXPECT_EQ(grey.at<unsigned char>(my, mx - 52), 255);
    EXPECT_EQ(grey.at<unsigned char>(my, mx + 51), 255);

    const int dx = 70, dy = 290;  // disc 5, radius 50
    EXPECT_EQ(grey.at<unsigned char>(dy, dx), 0);
    // Sampling at 49 and 52 leaves out the pixels right at the radius, where the disc's edge
    // falls.
    EXPECT_EQ(grey.at<unsigned char>(dy, dx - 49), 0);
    EXPECT_EQ(grey.at<unsigned char>(dy, dx + 49), 0);
    EXPECT_EQ(grey.at<unsigned char>(dy, dx - 52), 255);
    EXPECT_EQ(grey.at<unsigned char>(dy, dx + 52), 255);
    // The point is 40 * sqrt(2), about 56.6 pixels, from the centre: beyond the radius of 50,
    // which tells a disc from a square.
    EXPECT_EQ(grey.at<unsigned char>(dy - 40, dx + 40), 255);  // outside the circle, inside its square
}

// Paints each layout for each mounting, runs the real recognition on what the camera would see,
// and expects every marker id at the entry where that mounting draws it.
TEST_F(CalibrationMarks, EveryMountingShowsTheNineMarkersAtTheirEntries)
{
    for (const Layout& l : kLayouts) {
        Point2D32f marks[kMaxMarks];
        InitialCalibration(l.w, l.h, true, marks);
        for (const pattern_picture::MarkerPlaces& places : pattern_picture::kMarkerPlaces) {
            SCOPED_TRACE(testing::Message() << l.w << "x" << l.h << " ceiling " << places.ceiling << " rear "
                                            << places.rear);
            cv::Mat seen = pattern_picture::paint(l.w, l.h, marks, places.ceiling, places.rear);
            // A rear-projection camera sees the screen mirrored, which undoes the mirrored drawing.
            if (places.rear)
                cv::flip(seen, seen, 1);
            QPointF centres[kMaxMarks];
            std::vector<Marker> perId[kMaxMarks];
            recogMarkerAndCombine(seen, centres, perId);

            for (int k = 0; k < 9; ++k) {
                // The two tables run in parallel: marker kMarkerIds[k] is drawn at mark
                // places.entry[k].
                const int id = pattern_picture::kMarkerIds[k];
                const Point2D32f at = marks[places.entry[k]];
                // The marker covers pixels qRound(x) - 3 cells to qRound(x) + 3 cells - 1.
                double x = qRound(at.x) - 0.5;
                // The middle of an even-sized marker lies between two pixels: rows 239 to 340
                // around 290 give 289.5.
                const double y = qRound(at.y) - 0.5;
                // The picture was flipped before recognition, so the expected x flips too: 449.5
                // in a 1280-pixel window becomes 1279 - 449.5 = 829.5.
                if (places.rear)
                    x = l.w - 1 - x;
                EXPECT_NEAR(centres[id].x(), x, 0.5) << id;
                EXPECT_NEAR(centres[id].y(), y, 0.5) << id;
            }
        }
    }
}

// Discs fill every entry without a marker: the top row and the outer columns, the bottom row with
// ceiling mount. A disc leaves the corners of its square white, a marker's dark ring fills them.
TEST_F(CalibrationMarks, DiscsWhereNoMarkerIsDrawn)
{
    Point2D32f marks[kMaxMarks];
    InitialCalibration(1280, 800, true, marks);
    for (const pattern_picture::MarkerPlaces& places : pattern_picture::kMarkerPlaces) {
        SCOPED_TRACE(testing::Message() << "ceiling " << places.ceiling << " rear " << places.rear);
        const cv::Mat grey = pattern_picture::paint(1280, 800, marks, places.ceiling, places.rear);
        for (int entry = 0; entry < 20; ++entry) {
            // Entries named in the mounting's table hold markers; the others must hold discs.
            const bool marker = std::count(std::begin(places.entry), std::end(places.entry), entry) == 1;
            const int x = qRound(marks[entry].x), y = qRound(marks[entry].y);
            // 45 pixels up and left is about 64 from the centre, outside a disc of radius 50, yet
            // within the marker's outer 17-pixel ring, which spans offsets -51 to -35.
            EXPECT_EQ(grey.at<unsigned char>(y - 45, x - 45), marker ? 0 : 255) << entry;
            // 44 rather than 45, because the marker's middle lies half a pixel up and left of the
            // rounded mark.
            EXPECT_EQ(grey.at<unsigned char>(y + 44, x + 44), marker ? 0 : 255) << entry;
            // White corners alone would also fit an entry where nothing was drawn, so a disc must
            // show a dark centre as well.
            if (!marker) {
                EXPECT_EQ(grey.at<unsigned char>(y, x), 0) << entry;
            }
        }
    }
}
