#include "T3SetupCtrl/engine/MarkerRecognition.h"

#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "tests/engine/TestClocks.h"

#include <gtest/gtest.h>

#include <opencv2/aruco.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <set>

namespace {

const int kMarkerIds[] = {6, 7, 8, 11, 12, 13, 16, 17, 18};

cv::Mat blankCapture(unsigned char ground)
{
    return cv::Mat(720, 1280, CV_8UC1, cv::Scalar(ground));
}

// Paints a cell table as the calibration window does: a dark square for every 1 byte.
void drawTable(cv::Mat& image, const unsigned char* cells, cv::Point centre, int cell)
{
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            if (cells[6 * i + j])
                cv::rectangle(image, cv::Rect(centre.x + (j - 3) * cell, centre.y + (i - 3) * cell, cell, cell),
                              cv::Scalar(0), cv::FILLED);
        }
    }
}

// Nine markers on a 3 x 3 grid, each 120 px square; returns the centre of each id's square
// in pixel-index coordinates (the square covers pixels centre - 60 to centre + 59).
std::map<int, cv::Point2d> drawNineMarkers(cv::Mat& image)
{
    std::map<int, cv::Point2d> truth;
    for (int k = 0; k < 9; ++k) {
        const cv::Point centre(340 + 300 * (k % 3), 160 + 200 * (k / 3));
        drawTable(image, GetMarkerBitPattern(kMarkerIds[k]), centre, 20);
        truth[kMarkerIds[k]] = cv::Point2d(centre.x - 0.5, centre.y - 0.5);
    }
    return truth;
}

// Bands of grey behind the nine markers and sensor noise: the histogram gives many candidates.
cv::Mat bandedNoisyMarkers()
{
    cv::Mat image = blankCapture(0);
    for (int band = 0; band < 8; ++band)
        image(cv::Rect(160 * band, 0, 160, 720)).setTo(140 + 15 * band);
    drawNineMarkers(image);
    cv::Mat noise(image.size(), CV_16SC1);
    cv::RNG(7).fill(noise, cv::RNG::NORMAL, 0, 3);
    cv::Mat noisy;
    cv::add(image, noise, noisy, cv::noArray(), CV_8U);
    return noisy;
}

struct Search {
    QPointF centres[kMaxMarks];
    std::vector<Marker> perId[kMaxMarks];
};

class MarkerSearchTest : public ::testing::Test {
protected:
    void SetUp() override { MAX_CORNERS_WIDE_AC = 20; }
    void TearDown() override { MAX_CORNERS_WIDE_AC = 0; }
};

} // namespace

TEST(MarkerIds, Classes)
{
    const std::set<int> markers(std::begin(kMarkerIds), std::end(kMarkerIds));
    const std::set<int> sides = {0, 4, 5, 9, 10, 14, 15, 19};
    const std::set<int> topSides = {1, 2, 3};
    for (int id = -2; id < 32; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(isValidMarkerID(id), markers.count(id) == 1);
        EXPECT_EQ(isSidePatternID(id), sides.count(id) == 1);
        EXPECT_EQ(isTopSidePatternID(id), topSides.count(id) == 1);
        EXPECT_EQ(GetMarkerBitPattern(id) != nullptr, markers.count(id) == 1);
    }
}

TEST(MarkerIds, TablesAreThePublishedCodesInADarkRing)
{
    // The TAG16h5 codes of the marker numbers; inside the dark ring a light cell is a 1 bit, the
    // top-left inner cell the most significant one.
    const std::pair<int, unsigned> kPublishedCodes[] = {{6, 0xb358},  {7, 0xe745},  {8, 0xfe59},
                                                        {11, 0xf0ab}, {12, 0x0d84}, {13, 0x4736},
                                                        {16, 0x093c}, {17, 0x93b4}, {18, 0xa503}};
    for (const auto& [id, code] : kPublishedCodes) {
        SCOPED_TRACE(id);
        const unsigned char* cells = GetMarkerBitPattern(id);
        for (int i = 0; i < 36; ++i) {
            const int row = i / 6, col = i % 6;
            const bool ring = row == 0 || row == 5 || col == 0 || col == 5;
            const int bit = ring ? 0 : (code >> (15 - ((row - 1) * 4 + (col - 1)))) & 1;
            EXPECT_EQ(cells[i], bit ? 0 : 1) << "cell " << i;
        }
    }
}

TEST(MarkerIds, DetectorDictionaryHoldsTheSameCodesTurnedBy180Degrees)
{
    // OpenCV stores the family turned by 180 degrees; detection does not depend on the turn.
    const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_APRILTAG_16h5);
    for (int id : kMarkerIds) {
        SCOPED_TRACE(id);
        cv::Mat rendered;
        dictionary->drawMarker(id, 6, rendered, 1);
        cv::rotate(rendered, rendered, cv::ROTATE_180);
        const unsigned char* cells = GetMarkerBitPattern(id);
        for (int i = 0; i < 36; ++i)
            EXPECT_EQ(cells[i], rendered.at<unsigned char>(i / 6, i % 6) == 0 ? 1 : 0) << "cell " << i;
    }
}

// A picture of each table reads as its number; seen mirrored it does not, which is why rear
// projection draws the mirrored cells.
TEST(MarkerIds, EachTableIsDetectedWithItsNumberOnlyUnmirrored)
{
    for (int id : kMarkerIds) {
        SCOPED_TRACE(id);
        cv::Mat image = blankCapture(255);
        drawTable(image, GetMarkerBitPattern(id), {640, 360}, 17);
        std::vector<Marker> found;
        recogMarker(image, -1, found);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].id, id);

        cv::flip(image, image, 1);
        found.clear();
        recogMarker(image, -1, found);
        for (const Marker& m : found)
            EXPECT_NE(m.id, id);
    }
}

TEST_F(MarkerSearchTest, FindsNineCentresOnePassWithoutCandidates)
{
    // Only grey 0 and 255: no threshold candidate, so the pass on the image itself is the only one.
    cv::Mat image = blankCapture(255);
    const std::map<int, cv::Point2d> truth = drawNineMarkers(image);
    Search s;
    recogMarkerAndCombine(image, s.centres, s.perId);
    for (int id = 0; id < kMaxMarks; ++id) {
        SCOPED_TRACE(id);
        if (!isValidMarkerID(id)) {
            EXPECT_TRUE(s.perId[id].empty());
            EXPECT_EQ(s.centres[id], QPointF(0, 0));
            continue;
        }
        EXPECT_EQ(s.perId[id].size(), 1u);
        EXPECT_NEAR(s.centres[id].x(), truth.at(id).x, 0.5);
        EXPECT_NEAR(s.centres[id].y(), truth.at(id).y, 0.5);
    }
}

TEST_F(MarkerSearchTest, EveryPassCountsAndEmptyPassesAddNothing)
{
    struct Case {
        const char* name;
        unsigned char ground;  // fills the image outside the field: always a threshold candidate
        unsigned char field;   // behind the markers
        size_t detectionsPerId;
    };
    const Case cases[] = {
        {"threshold 200 leaves all black", 200, 200, 1},  // that pass finds nothing, repeats nothing
        {"threshold 100 keeps the markers", 100, 255, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat image = blankCapture(c.ground);
        image(cv::Rect(180, 40, 920, 640)).setTo(c.field);
        drawNineMarkers(image);
        Search s;
        recogMarkerAndCombine(image, s.centres, s.perId);
        for (int id : kMarkerIds)
            EXPECT_EQ(s.perId[id].size(), c.detectionsPerId) << id;
    }
}

// The threshold passes run side by side; the detections must reach the lists as one pass after
// the other appends them: the same markers with the same outlines in the same order.
TEST_F(MarkerSearchTest, SideBySidePassesAppendAsOnePassAfterTheOther)
{
    const cv::Mat noisy = bandedNoisyMarkers();
    std::vector<int> candidates;
    selectThresholdUsingHistogram(noisy, candidates, true);
    ASSERT_GT(candidates.size(), 8u);

    const int threads = cv::getNumThreads();
    Search batched, oneByOne;
    recogMarkerAndCombine(noisy, batched.centres, batched.perId);
    cv::setNumThreads(1);  // one pass after the other
    recogMarkerAndCombine(noisy, oneByOne.centres, oneByOne.perId);
    cv::setNumThreads(threads);

    for (int id = 0; id < kMaxMarks; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(batched.centres[id], oneByOne.centres[id]);
        ASSERT_EQ(batched.perId[id].size(), oneByOne.perId[id].size());
        for (size_t k = 0; k < batched.perId[id].size(); ++k)
            EXPECT_EQ(batched.perId[id][k].contour, oneByOne.perId[id][k].contour) << k;
    }
    EXPECT_GT(batched.perId[12].size(), candidates.size() / 2);
}

// The budget judges each threshold pass by the passes' own durations: with every pass lasting
// 2000 ms the third pass is the last (6000 ms), also when the passes run side by side.
TEST_F(MarkerSearchTest, BudgetTakesThePassesOfOneAfterTheOther)
{
    const cv::Mat noisy = bandedNoisyMarkers();
    std::vector<int> candidates;
    selectThresholdUsingHistogram(noisy, candidates, true);
    ASSERT_GT(candidates.size(), 3u);
    Search expected;
    std::vector<Marker> found;
    for (int t : {-1, candidates[0], candidates[1], candidates[2]}) {
        found.clear();
        recogMarker(noisy, t, found);
        for (const Marker& m : found)
            if (isValidMarkerID(m.id))
                expected.perId[m.id].push_back(m);
    }

    const StepClock everyPassTwoSeconds(2000);  // each pass reads the clock before and after
    const ScopedBudgetClock installed(everyPassTwoSeconds);
    const int threads = cv::getNumThreads();
    for (const int n : {threads, 1}) {
        SCOPED_TRACE(n);
        cv::setNumThreads(n);
        Search s;
        recogMarkerAndCombine(noisy, s.centres, s.perId);
        for (int id = 0; id < kMaxMarks; ++id) {
            ASSERT_EQ(s.perId[id].size(), expected.perId[id].size()) << id;
            for (size_t k = 0; k < s.perId[id].size(); ++k)
                EXPECT_EQ(s.perId[id][k].contour, expected.perId[id][k].contour) << id << " " << k;
        }
    }
    cv::setNumThreads(threads);
}

TEST_F(MarkerSearchTest, IdsOutsideTheMarkerSetAreDropped)
{
    const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_APRILTAG_16h5);
    const int others[] = {0, 1, 2, 3, 4, 5, 9, 10, 14, 15, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    cv::Mat image = blankCapture(255);
    for (int k = 0; k < static_cast<int>(std::size(others)); ++k) {
        cv::Mat tag;
        dictionary->drawMarker(others[k], 96, tag, 1);
        tag.copyTo(image(cv::Rect(40 + 176 * (k % 7), 40 + 240 * (k / 7), 96, 96)));
    }
    std::vector<Marker> raw;
    recogMarker(image, -1, raw);
    ASSERT_EQ(raw.size(), std::size(others));  // the detector sees them all

    Search s;
    recogMarkerAndCombine(image, s.centres, s.perId);
    for (int id = 0; id < kMaxMarks; ++id) {
        EXPECT_TRUE(s.perId[id].empty()) << id;
        EXPECT_EQ(s.centres[id], QPointF(0, 0)) << id;
    }
}

// Without auto marks (no known lens) the search still runs but writes no centre.
TEST(MarkerSearchWithoutMarks, WritesNoCentre)
{
    MAX_CORNERS_WIDE_AC = 0;
    cv::Mat image = blankCapture(255);
    drawNineMarkers(image);
    Search s;
    for (QPointF& c : s.centres)
        c = QPointF(-7, -7);
    recogMarkerAndCombine(image, s.centres, s.perId);
    EXPECT_EQ(s.perId[12].size(), 1u);
    for (int id = 0; id < kMaxMarks; ++id)
        EXPECT_EQ(s.centres[id], QPointF(-7, -7)) << id;
}

TEST(CalcAverage, Examples)
{
    struct Case {
        const char* name;
        QVector<QPointF> points;
        QPointF expected;
    };
    QVector<QPointF> tenAndOutlier(10, QPointF(100, 100));
    tenAndOutlier.append(QPointF(200, 100));
    QVector<QPointF> eightAndOutlier(8, QPointF(100, 100));
    eightAndOutlier.append(QPointF(200, 100));
    const Case cases[] = {
        {"none", {}, {0, 0}},
        {"one", {{10, 10}}, {10, 10}},
        {"close pair", {{10, 10}, {10, 10.1}}, {10, 10.05}},
        {"outlier beyond 3 deviations", tenAndOutlier, {100, 100}},
        {"outlier within 3 deviations", eightAndOutlier, {900.0 / 9 + 100.0 / 9, 100}},
        {"deviation floor on a shared x", {{5, 5}, {5, 5.3}}, {5, 5.15}},
        {"three passes", {{100, 100}, {100.05, 100}, {100, 100.05}}, {300.05 / 3, 300.05 / 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF mean = calcAverage(c.points);
        EXPECT_NEAR(mean.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(mean.y(), c.expected.y(), 1e-9);
    }
}
