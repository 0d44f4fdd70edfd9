#include "T3SetupCtrl/engine/MarkerRefinement.h"

#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/Calibration.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "simulator/CameraModel.h"
#include "simulator/ModuleCamera.h"
#include "tests/engine/SyntheticPattern.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr int kMarkerIds[] = {6, 7, 8, 11, 12, 13, 16, 17, 18};

class MarkerRefinementTest : public ::testing::Test {
protected:
    Calibration homography;
    CalibrationWide model;

    void SetUp() override
    {
        MAX_CORNERS_WIDE_AC = 20;
        setRadial(0.0, 0.0, 0.0, 0.0, 0.0);
        setHomography({1, 0, 0, 0, 1, 0, 0, 0, 1});
        m_psCalibWide = &model;
        m_psCalibration = &homography;
    }
    void TearDown() override
    {
        m_psCalibWide = nullptr;
        m_psCalibration = nullptr;
    }
    void setRadial(double cx, double cy, double k1, double k2, double k3)
    {
        double p[kCalibParamCount] = {1, 0, 0, 0, 1, 0, 0, 0, cx, cy, k1, k2, k3};
        model.setParameters(p);
    }
    void setHomography(std::initializer_list<double> h) { std::copy(h.begin(), h.end(), homography.h); }
};

TEST_F(MarkerRefinementTest, ForwardModelEqualsTheTwoObjectsBitForBit)
{
    setRadial(612.0396, 325.86, 1.357969e-06, -1.929077e-13, 1.002503e-17);
    setHomography({1.41, 0.03, -52.0, -0.02, 1.45, -31.0, 1.1e-5, -2.3e-5, 1.0});
    const ForwardMarkerModel inPlace = ForwardMarkerModel::fromRunObjects(QRect(3, 7, 10, 10));
    for (double y = 0.0; y < 720.0; y += 37.3) {
        for (double x = 0.0; x < 1280.0; x += 41.7) {
            double u, v, X, Y, Xi, Yi;
            model.CalPositionFisheye(x, y, &u, &v);
            homography.CalcNewPoint(u - 3, v - 7, &X, &Y);
            inPlace.map(x, y, &Xi, &Yi);
            ASSERT_EQ(X, Xi);
            ASSERT_EQ(Y, Yi);
        }
    }
}

TEST_F(MarkerRefinementTest, ProjectionNeedsFourMarkersAndNormalises)
{
    // Window = 2 camera + (10, 20), no lens distortion.
    QPointF centres[kMaxMarks];
    for (int id : kMarkerIds) {
        centres[id] = QPointF(100.0 + 37.0 * (id % 5), 80.0 + 23.0 * (id / 5) + (id % 3) * 5.0);
        WindowPoint[id] = CvPointD(2 * centres[id].x() + 10, 2 * centres[id].y() + 20);
    }
    const cv::Mat none;
    double projection[9];
    ASSERT_TRUE(calcProjection(none, centres, projection, none));
    // The system's rows are formed in single precision: offsets agree to a few 1e-4 px.
    const double expected[9] = {2, 0, 10, 0, 2, 20, 0, 0, 1};
    const double tolerance[9] = {1e-5, 1e-5, 1e-3, 1e-5, 1e-5, 1e-3, 1e-7, 1e-7, 0.0};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(projection[i], expected[i], tolerance[i]) << i;
    EXPECT_EQ(projection[8], 1.0);

    // Four centres, one of them at x = 0 (only (0, 0) means "not found").
    QPointF four[kMaxMarks];
    four[6] = QPointF(0.0, 5.0);
    four[8] = centres[8];
    four[16] = centres[16];
    four[18] = centres[18];
    WindowPoint[6] = CvPointD(10.0, 30.0);
    ASSERT_TRUE(calcProjection(none, four, projection, none));
    EXPECT_EQ(projection[8], 1.0);
    for (int id : {6, 8, 16, 18}) {
        double X, Y;
        m_psCalibration->CalcNewPoint(four[id].x(), four[id].y(), &X, &Y);
        double Xn = (projection[0] * four[id].x() + projection[1] * four[id].y() + projection[2]) /
                    (projection[6] * four[id].x() + projection[7] * four[id].y() + 1.0);
        EXPECT_NEAR(Xn, WindowPoint[id].x, 1e-3) << id;
        EXPECT_NEAR(X, WindowPoint[id].x, 1e-3) << id;
        EXPECT_NEAR(Y, WindowPoint[id].y, 1e-3) << id;
    }

    // (0, 0) is skipped: three centres are too few and the record stays as it was.
    four[6] = QPointF(0.0, 0.0);
    double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(calcProjection(none, four, untouched, none));
    for (double v : untouched)
        EXPECT_EQ(v, 7.0);
}

TEST_F(MarkerRefinementTest, InverseSearchReturnsTheNearestSample)
{
    const struct {
        double X, Y, x0, y0;
        double x, y;  // expected sample, to the rounding of the running sums
    } cases[] = {
        {633.27, 361.93, 640.0, 360.0, 633.2, 362.0},  // inside the window
        {700.0, 100.0, 640.0, 360.0, 649.8, 350.0},    // beyond the right and top borders
        {100.0, 5.0, 0.0, 0.0, 9.999999, 5.0},         // from x0 = 0 the 101st sample lies just below 10
    };
    for (const auto& c : cases) {
        double x, y, err;
        approxInverseTransform(c.X, c.Y, 0, 0, c.x0, c.y0, QRect(), &x, &y, &err);
        EXPECT_NEAR(x, c.x, 1e-5) << c.X;
        EXPECT_NEAR(y, c.y, 1e-5) << c.Y;
        EXPECT_NEAR(err, (c.X - x) * (c.X - x) + (c.Y - y) * (c.Y - y), 1e-9);
    }
    double x, y, err;
    approxInverseTransform(5, 5, 0, 0, std::numeric_limits<double>::quiet_NaN(), 3.0, QRect(), &x, &y, &err);
    EXPECT_EQ(x, -1.0);
    EXPECT_EQ(y, -1.0);
    EXPECT_EQ(err, DBL_MAX);
}

TEST_F(MarkerRefinementTest, InverseSearchKeepsTheFirstOfEqualDistances)
{
    double x, y, err;
    // X' = x and Y' = 0: every row is alike, the lowest row wins.
    setHomography({1, 0, 0, 0, 0, 0, 0, 0, 1});
    approxInverseTransform(403.0, -50.0, 0, 0, 400.0, 300.0, QRect(), &x, &y, &err);
    EXPECT_NEAR(x, 403.0, 1e-9);
    EXPECT_EQ(y, -10.0 + 300.0);
    // X' = 0 and Y' = y: within the nearest row every column is alike, the lowest column wins.
    setHomography({0, 0, 0, 0, 1, 0, 0, 0, 1});
    approxInverseTransform(0.0, 296.0, 0, 0, 400.0, 300.0, QRect(), &x, &y, &err);
    EXPECT_EQ(x, -10.0 + 400.0);
    EXPECT_NEAR(y, 296.0, 1e-9);
}

TEST_F(MarkerRefinementTest, NegativeSearchResultFallsBackToTheContourCentroid)
{
    // A constant homography makes every sample alike, so the search returns the window's first
    // sample (x0 - 10, y0 - 10): negative for a marker within 10 px of the left edge.
    setHomography({0, 0, 7, 0, 0, 9, 0, 0, 1});
    std::vector<Marker> perId[kMaxMarks];
    const auto square = [](int left, int top) {
        Marker m;
        m.id = 6;
        m.contour = {{left, top}, {left + 10, top}, {left + 10, top + 10}, {left, top + 10}};
        return m;
    };
    perId[6] = {square(0, 45)};   // centroid (5, 50): search gives (-5, 40)
    perId[12] = {square(40, 45)};  // centroid (45, 50): search gives (35, 40)
    QPointF tweaked[kMaxMarks];
    tweakMarkerCenter(perId, tweaked);
    EXPECT_EQ(tweaked[6], QPointF(5.0, 50.0));
    EXPECT_NEAR(tweaked[12].x(), 35.0, 1e-9);
    EXPECT_NEAR(tweaked[12].y(), 40.0, 1e-9);
    EXPECT_EQ(tweaked[7], QPointF(0.0, 0.0));
}

TEST_F(MarkerRefinementTest, RefinedCentreMapsOntoTheWindowCentroid)
{
    setRadial(619.8648, 330.0687, 1.12361e-08, 1.89171e-12, -4.075417e-19);
    setHomography({1.5, 0.02, -40.0, -0.01, 1.52, -20.0, 2e-5, 1e-5, 1.0});
    std::vector<Marker> perId[kMaxMarks];
    Marker m;
    m.id = 12;
    for (int i = 0; i < 40; ++i)
        m.contour.emplace_back(500 + i, 300);
    for (int i = 0; i < 40; ++i)
        m.contour.emplace_back(540, 300 + i);
    for (int i = 0; i < 40; ++i)
        m.contour.emplace_back(540 - i, 340);
    for (int i = 0; i < 40; ++i)
        m.contour.emplace_back(500, 340 - i);
    perId[12] = {m, m};
    QPointF tweaked[kMaxMarks];
    tweakMarkerCenter(perId, tweaked);
    // The window centroid of the rounded outline, carried back: within a sample of the camera centre.
    EXPECT_NEAR(tweaked[12].x(), 520.0, 0.3);
    EXPECT_NEAR(tweaked[12].y(), 320.0, 0.3);
    double X, Y;
    transformCoord1(tweaked[12].x(), tweaked[12].y(), QRect(), &X, &Y);
    std::vector<cv::Point> window;
    mapContourToWindow(ForwardMarkerModel::fromRunObjects(QRect()), m.contour, window);
    const cv::Moments mo = cv::moments(window);
    EXPECT_NEAR(X, mo.m10 / mo.m00, 0.35);
    EXPECT_NEAR(Y, mo.m01 / mo.m00, 0.35);
}

// The detections are refined side by side; the centres are bit for bit those of one detection
// after the other, on every detection that the marker search finds in real captures.
TEST_F(MarkerRefinementTest, SideBySideRefinementEqualsOneThreadBitForBit)
{
    const struct {
        int lens, firmware;
        std::array<cv::Point2d, 4> corners;  // window corners in the camera, clockwise from top-left
        double noise;                        // grey levels
    } scenes[] = {
        {1, 0, {{{140, 80}, {1140, 70}, {1150, 650}, {130, 660}}}, 1.0},
        {3, 10, {{{250, 140}, {1030, 135}, {1090, 600}, {190, 605}}}, 2.0},
    };
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.lens);
        simulator::CameraModel truth;
        ASSERT_TRUE(simulator::CameraModel::fromCorners(simulator::CameraModel::lensPreset(s.lens, s.firmware),
                                                        s.corners, 1280, 800, &truth));
        simulator::CameraLook look;
        look.noiseSigma = s.noise;
        simulator::ModuleCamera camera(truth, look);
        Point2D32f marks[kMaxMarks];
        const cv::Mat normalised = normalisedCapture(camera, drawWindowPattern(1280, 800, 0, 0, marks));
        for (int id = 0; id < kMaxMarks; ++id)
            WindowPoint[id] = CvPointD(marks[id].x, marks[id].y);
        double params[kCalibParamCount] = {};
        setPrecalcDistortionParameter(static_cast<unsigned char>(s.lens), params);
        model.setParameters(params);

        QPointF centres[kMaxMarks];
        std::vector<Marker> perId[kMaxMarks];
        recogMarkerAndCombine(normalised, centres, perId);
        double projection[9];
        ASSERT_TRUE(calcProjection(normalised, centres, projection, normalised));
        size_t detections = 0;
        for (int id : kMarkerIds)
            detections += perId[id].size();
        ASSERT_GT(detections, 2u * std::size(kMarkerIds));

        QPointF sideBySide[kMaxMarks];
        tweakMarkerCenter(perId, sideBySide);
        const int threads = cv::getNumThreads();
        cv::setNumThreads(1);
        QPointF oneThread[kMaxMarks];
        tweakMarkerCenter(perId, oneThread);
        cv::setNumThreads(threads);
        for (int id = 0; id < MAX_CORNERS_WIDE_AC; ++id) {
            EXPECT_EQ(sideBySide[id].x(), oneThread[id].x()) << id;
            EXPECT_EQ(sideBySide[id].y(), oneThread[id].y()) << id;
        }
        for (int id : kMarkerIds)
            EXPECT_GT(sideBySide[id].x(), 3.0) << id;
    }
}

TEST(RoundHalfUp, HalvesGoUpAlsoBelowZero)
{
    EXPECT_EQ(roundHalfUp(2.5), 3);
    EXPECT_EQ(roundHalfUp(2.49), 2);
    EXPECT_EQ(roundHalfUp(-2.5), -2);
    EXPECT_EQ(roundHalfUp(-2.51), -3);
}

} // namespace
