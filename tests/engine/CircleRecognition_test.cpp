/*
 * Checks the circle search end to end and its rules one by one. The end-to-end tests draw a window
 * pattern, let a simulated camera capture it, normalise the capture, and compare the centres found
 * with the camera model's prediction or with averages built from single passes. The rule tests
 * call the size bounds, the camera-pixel test and the id match directly. The search also takes
 * input from globals: the window points, the screen resolution, the lens type and the two
 * calibration pointers, so these must be set before it runs.
 */
#include "T3SetupCtrl/engine/CircleRecognition.h"

#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/Calibration.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "simulator/CameraModel.h"
#include "tests/engine/SyntheticPattern.h"
#include "tests/engine/TestClocks.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

namespace {

// The run objects of a camera without lens distortion: the radial part is the identity.
struct IdealRun {
    Calibration homography;
    CalibrationWide model;

    explicit IdealRun(const double* params)
    {
        double radialFree[kCalibParamCount] = {};
        model.setParameters(radialFree);
        // Only the first eight values of params are read. A homography is defined up to scale, so
        // the ninth element is fixed at 1.
        std::copy(params, params + 8, homography.h);
        homography.h[8] = 1.0;
        // The globals point into this object, so it must stay alive for as long as a search runs.
        m_psCalibWide = &model;
        m_psCalibration = &homography;
    }
    // Clearing the pointers here also covers a test that leaves early through a failed ASSERT;
    // otherwise they would point to a dead stack object.
    ~IdealRun()
    {
        m_psCalibWide = nullptr;
        m_psCalibration = nullptr;
    }
};

// Shows the pattern of a w x h window to a distortion-free camera that sees the window's corners
// at the given camera pixels, and searches its circles.
simulator::CameraModel searchCircles(int w, int h, const std::array<cv::Point2d, 4>& corners, QPointF* centres,
                                     Point2D32f* marks)
{
    simulator::CameraModel truth;
    EXPECT_TRUE(simulator::CameraModel::fromCorners(simulator::RadialLens{0, 0, 0, 0, 0}, corners, w, h, &truth));
    simulator::ModuleCamera camera(truth, cleanLook());
    const cv::Mat image = normalisedCapture(camera, drawWindowPattern(w, h, 0, 0, marks));
    // The marks were filled while the pattern was drawn; the id match compares against these
    // window points.
    for (int i = 0; i < kMaxMarks; ++i)
        WindowPoint[i] = CvPointD(marks[i].x, marks[i].y);
    szScreenResolution = ScreenResolution{w, h};
    IdealRun run(truth.params().data());
    recogCircularPatternAndCombine(image, centres);
    return truth;
}

class CircleRecognitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals outlive a test, so each test sets them anew. The tests read ids 0 to 19.
        MAX_CORNERS_WIDE_AC = 20;
        g_val.eLensType = LENS_1;
    }
};

TEST_F(CircleRecognitionTest, FindsEveryCircleAfterTheWindowSizeChanges)
{
    // Two calibrations in one session on different screens: the expected circle size follows
    // each run's window.
    const struct {
        int w, h;
        std::array<cv::Point2d, 4> corners;
    } runs[] = {
        {1280, 800, {{{110, 60}, {1170, 70}, {1160, 680}, {120, 670}}}},
        {1920, 1080, {{{100, 50}, {1180, 60}, {1190, 660}, {90, 670}}}},
        {1280, 800, {{{140, 80}, {1150, 60}, {1170, 650}, {130, 690}}}},
    };
    // The third run returns to the first size, so a circle size kept from an earlier run would
    // show in either direction: the radius is 50.5 for 1280x800 and 75.5 for 1920x1080.
    for (const auto& run : runs) {
        SCOPED_TRACE(testing::Message() << run.w << "x" << run.h);
        // New arrays for each run, so a centre left over from the previous one cannot satisfy the
        // checks.
        QPointF centres[kMaxMarks];
        Point2D32f marks[kMaxMarks];
        const simulator::CameraModel truth = searchCircles(run.w, run.h, run.corners, centres, marks);
        for (int id = 0; id < 20; ++id) {
            SCOPED_TRACE(id);
            if (isValidMarkerID(id)) {
                EXPECT_EQ(centres[id], QPointF(0.0, 0.0));  // markers never become circles
                continue;
            }
            cv::Point2d expected;
            ASSERT_TRUE(truth.windowToCamera(cv::Point2d(marks[id].x, marks[id].y), &expected));
            EXPECT_NEAR(centres[id].x(), expected.x, 0.2);
            EXPECT_NEAR(centres[id].y(), expected.y, 0.2);
        }
    }
}

// The budget judges each threshold pass by the passes' own durations, its image half and its
// model half together: with each half lasting 1000 ms the third pass is the last (6000 ms), also
// when the passes run side by side.
TEST_F(CircleRecognitionTest, BudgetTakesThePassesOfOneAfterTheOther)
{
    const std::array<cv::Point2d, 4> corners = {{{110, 60}, {1170, 70}, {1160, 680}, {120, 670}}};
    simulator::CameraModel truth;
    ASSERT_TRUE(simulator::CameraModel::fromCorners(simulator::RadialLens{0, 0, 0, 0, 0}, corners, 1280, 800, &truth));
    simulator::CameraLook look = cleanLook();
    // Noise spreads the grey levels, which gives the histogram more threshold candidates; the test
    // needs at least four.
    look.noiseSigma = 1.0;
    simulator::ModuleCamera camera(truth, look);
    Point2D32f marks[kMaxMarks];
    const cv::Mat image = normalisedCapture(camera, drawWindowPattern(1280, 800, 0, 0, marks));
    for (int i = 0; i < kMaxMarks; ++i)
        WindowPoint[i] = CvPointD(marks[i].x, marks[i].y);
    szScreenResolution = ScreenResolution{1280, 800};
    IdealRun run(truth.params().data());
    std::vector<int> thresholds;
    selectThresholdUsingHistogram(image, thresholds, true);
    ASSERT_GT(thresholds.size(), 3u);

    // The three passes append to the same lists, in threshold order, and run before the step clock
    // is installed.
    QVector<QPointF> lists[kMaxMarks];
    for (int k = 0; k < 3; ++k)
        recogCircularPattern(image, thresholds[k], QRect(), lists);
    QVector<QPointF> fourth[kMaxMarks];
    recogCircularPattern(image, thresholds[3], QRect(), fourth);
    ASSERT_FALSE(fourth[0].isEmpty());  // the pass that the budget leaves out would add to the lists
    QPointF expected[kMaxMarks];
    for (int id = 0; id < 20; ++id)
        expected[id] = lists[id].isEmpty() ? QPointF(0.0, 0.0) : calcAverage(lists[id]);

    // Two halves make a pass of 2000 ms, so the passes end at 2000, 4000 and 6000 ms.
    const StepClock everyHalfOneSecond(1000);  // each half reads the clock before and after
    const ScopedBudgetClock installed(everyHalfOneSecond);
    const int threads = cv::getNumThreads();
    for (const int n : {threads, 1}) {
        SCOPED_TRACE(n);
        cv::setNumThreads(n);
        QPointF centres[kMaxMarks];
        recogCircularPatternAndCombine(image, centres);
        for (int id = 0; id < 20; ++id) {
            // The coordinates are compared one by one because QPointF's own == tolerates small
            // differences.
            EXPECT_EQ(centres[id].x(), expected[id].x()) << id;
            EXPECT_EQ(centres[id].y(), expected[id].y()) << id;
        }
    }
    // The thread count is process-wide, so later tests would otherwise run with one thread.
    cv::setNumThreads(threads);
    // Without this, a circle 0 missed on both sides would compare equal as (0, 0).
    EXPECT_GT(expected[0].x(), 3.0);
}

TEST_F(CircleRecognitionTest, WindowBoundsFollowTheDrawnCircle)
{
    const CircleWindowBounds b = CircleWindowBounds::forWindow(1920, 1080);
    // The other limits follow from the radius: the diameter is 151, the box limits are 0.95 and
    // 1.15 times that, and the area limits are 0.9 and 1.1 times the disc's area of about 17907.9.
    EXPECT_DOUBLE_EQ(b.radius, 75.5);
    EXPECT_DOUBLE_EQ(b.boxMinimum, 143.45);
    EXPECT_DOUBLE_EQ(b.boxMaximum, 173.65);
    EXPECT_NEAR(b.areaMinimum, 16117.1, 0.1);
    EXPECT_NEAR(b.areaMaximum, 19698.7, 0.1);
    const double areaInside = (b.areaMinimum + b.areaMaximum) / 2;
    // The limits themselves are accepted. Each check keeps the other values well inside or on
    // their limits, so a rejection below has one cause: 143 is under 143.45, 174 is over 173.65.
    EXPECT_TRUE(b.accepts(b.boxMinimum, b.boxMaximum, areaInside));
    EXPECT_TRUE(b.accepts(150, 150, b.areaMinimum));
    EXPECT_TRUE(b.accepts(150, 150, b.areaMaximum));
    EXPECT_FALSE(b.accepts(143, 150, areaInside));
    EXPECT_FALSE(b.accepts(150, 174, areaInside));
    EXPECT_FALSE(b.accepts(150, 150, b.areaMaximum + 1));
    EXPECT_DOUBLE_EQ(CircleWindowBounds::forWindow(1280, 800).radius, 50.5);
}

TEST_F(CircleRecognitionTest, CameraTestBoundsAndTheLens3HeightRule)
{
    const struct {
        int width, height;
        double area;
        bool passes;
    } cases[] = {
        {23, 50, 1000.0, false},  {24, 50, 1000.0, true},    {160, 50, 1000.0, true},  {161, 50, 1000.0, false},
        {50, 24, 1000.0, true},   {50, 160, 1000.0, true},   {50, 161, 1000.0, false}, {50, 23, 1000.0, false},
        {50, 50, 199.9, false},   {50, 50, 200.0, true},     {50, 50, 20000.0, true},  {50, 50, 20000.1, false},
    };
    // The minimum is process state, so this holds only while no lens-3 pass has examined a
    // contour.
    ASSERT_EQ(circleHeightMinimum(), 24);
    for (const auto& c : cases)
        EXPECT_EQ(passesCircleCameraTest(cv::Rect(0, 0, c.width, c.height), c.area), c.passes)
            << c.width << "x" << c.height << " area " << c.area;

    // One lens-3 pass that examines a contour lowers the height minimum for the whole process.
    cv::Mat image(720, 1280, CV_8UC1, cv::Scalar(255));
    // The dark square supplies the contour; threshold 128 separates it from the light ground.
    image(cv::Rect(600, 300, 40, 40)).setTo(0);
    // Camera pixels map to equal window pixels; IdealRun adds the ninth element.
    const double identity[kCalibParamCount] = {1, 0, 0, 0, 1, 0, 0, 0};
    IdealRun run(identity);
    g_val.eLensType = LENS_3;
    QVector<QPointF> lists[kMaxMarks];
    recogCircularPattern(image, 128, QRect(), lists);
    EXPECT_EQ(circleHeightMinimum(), 20);
    // Going back to lens 1 does not restore 24: height 20 still passes and 19 fails.
    g_val.eLensType = LENS_1;
    EXPECT_TRUE(passesCircleCameraTest(cv::Rect(0, 0, 50, 20), 1000.0));
    EXPECT_FALSE(passesCircleCameraTest(cv::Rect(0, 0, 50, 19), 1000.0));
}

TEST_F(CircleRecognitionTest, GridMatchIsStrictAndTakesTheLowerId)
{
    for (CvPointD& p : WindowPoint)
        p = CvPointD(0.0, 0.0);
    // Ids 0 and 1 lie 80 apart, so their reaches of 50 overlap. At x = 149.999 id 0 wins although
    // id 1 is nearer; at exactly 150 id 0 is out of reach and id 1 matches.
    WindowPoint[0] = CvPointD(100.0, 100.0);
    WindowPoint[1] = CvPointD(180.0, 100.0);
    WindowPoint[3] = CvPointD(500.0, 100.0);
    WindowPoint[6] = CvPointD(300.0, 300.0);  // a marker id: never matched
    // Ten below id 3: y = 140 is nearer to id 9 but still gives 3, while y = 155 is 55 from id 3
    // and 45 from id 9, so it gives 9.
    WindowPoint[9] = CvPointD(500.0, 110.0);
    const struct {
        double sx, sy;
        // With lens 3 a height of 22 is refused for ids 0 and 9 but accepted for id 3; id 0
        // matches at height 24, or at 22 with lens 1.
        int cameraHeight, lens, id;
    } cases[] = {
        {149.999, 100.0, 30, LENS_1, 0}, {150.0, 100.0, 30, LENS_1, 1}, {100.0, 150.0, 30, LENS_1, -1},
        {100.0, 50.0, 30, LENS_1, -1},   {50.0, 100.0, 30, LENS_1, -1}, {140.0, 100.0, 30, LENS_1, 0},
        {300.0, 300.0, 30, LENS_1, -1},  {500.0, 105.0, 30, LENS_1, 3}, {500.0, 140.0, 30, LENS_1, 3},
        {500.0, 155.0, 30, LENS_1, 9},   {500.0, 155.0, 22, LENS_3, -1}, {500.0, 105.0, 22, LENS_3, 3},
        {100.0, 100.0, 22, LENS_3, -1},  {100.0, 100.0, 24, LENS_3, 0},  {100.0, 100.0, 22, LENS_1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchCircleId(c.sx, c.sy, c.cameraHeight, c.lens), c.id) << c.sx << ", " << c.sy;
}

} // namespace
