/*
 * Drives the engine's calibration entry points, from the set-up of marks and point offsets through
 * recognition to the fit, and checks the rules by which each stage accepts or refuses its input.
 * The stages hand data on through the global g_val and acWindow, so a case first sets up, then
 * fills or recognises centres, then fits and reads nCalibResult. Centres come either from a known
 * camera model, written straight into g_val, or from simulated captures of the drawn pattern.
 * Because that state is global, the fixture resets g_val per test and the looping tests clear old
 * centres per case.
 */
#include "T3SetupCtrl/engine/AutoCalibration.h"

#include "T3SetupCtrl/control/CalibrationMarks.h"

#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/engine/PointOffsetTables.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "simulator/CameraModel.h"
#include "tests/engine/SyntheticPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kW = 1280;
constexpr int kH = 800;
// A camera of lens 1 exactly at its preset, seeing the 1280 x 800 window slightly tilted.
const std::array<cv::Point2d, 4> kCorners = {{{150, 90}, {1130, 80}, {1140, 640}, {140, 650}}};

class AutoCalibrationTest : public ::testing::Test {
protected:
    // The reference camera: it gives the true camera point of a mark and also takes the simulated
    // captures.
    simulator::CameraModel truth;
    Point2D32f marks[kMaxMarks];

    void SetUp() override
    {
        // The mark counts are globals that the layouts depend on, so they are set before a test
        // draws or lays out marks.
        MAX_CORNERS_WIDE_AC = 20;
        MAX_CORNERS_WIDE_MC = 16;
        // Firmware number, offsets and centres would otherwise carry over from the test before.
        g_val = CalibResultBlock{};
        ASSERT_TRUE(simulator::CameraModel::fromCorners(simulator::CameraModel::lensPreset(LENS_1, 0), kCorners, kW,
                                                        kH, &truth));
    }

    // Marks of the auto layout, set up as the controller does for lens 1.
    void setUpAuto(int tableMode)
    {
        // Called for the mark positions it writes; the returned picture is not needed here.
        drawWindowPattern(kW, kH, 0, 0, marks);
        // Without this, centres of the previous case would stay and count as found in the next
        // one.
        clear_ac_result();
        // No saved offsets are passed, so tableMode decides them: 2 gives zeros, 0 the plain
        // table.
        setCalibInformation(marks, 20, 0, 0, kW, kH, LENS_1, 0, nullptr, 0, tableMode);
    }
    // The true camera point of each mark, written as recognised centres (with or without offsets).
    void writeTrueCentres(CvPointF* centres, int count)
    {
        for (int id = 0; id < count; ++id) {
            cv::Point2d c;
            // Reads acWindow, so setCalibInformation must have run first. A failed assertion
            // leaves only this helper, not the calling test.
            ASSERT_TRUE(truth.windowToCamera(cv::Point2d(acWindow[id].x, acWindow[id].y), &c));
            centres[id] = CvPointF(static_cast<float>(c.x), static_cast<float>(c.y));
        }
    }
    // The normalised capture of the pattern with the listed marks painted over.
    cv::Mat captureWithout(std::initializer_list<int> hidden)
    {
        cv::Mat window = drawWindowPattern(kW, kH, 0, 0, marks);
        int large = 0, small = 0;
        T2Utils::getAutoCalPatternSize(kW, kH, &large, &small);
        // The white square has side 2 * half and is centred on the mark; the extra 4 pixels take
        // it past the size reported for the large pattern.
        const int half = large + 4;
        for (int id : hidden)
            window(cv::Rect(int(marks[id].x) - half, int(marks[id].y) - half, 2 * half, 2 * half)).setTo(255);
        simulator::ModuleCamera camera(truth, cleanLook());
        return normalisedCapture(camera, window);
    }
};

TEST_F(AutoCalibrationTest, SetUpWithoutSavedOffsetsTakesTheDefaultTable)
{
    // Nonzero filler shows that the call writes all the entries, including those beyond the 20
    // marks.
    std::fill(std::begin(g_val.asPointTweak), std::end(g_val.asPointTweak), CvPointF(9.0f, 9.0f));
    setCalibInformation(marks, 20, 1, 0, 1366, 768, LENS_1, 0, nullptr, 12, 2);
    EXPECT_EQ(g_val.nPointTweak, 20);
    for (const CvPointF& p : g_val.asPointTweak)
        EXPECT_EQ(p, CvPointF(0.0f, 0.0f));
    EXPECT_EQ(g_val.nScreenWidth, 1366);
    EXPECT_EQ(g_val.nScreenHeight, 768);
    EXPECT_EQ(g_val.bCeilingMount, 1);
    EXPECT_EQ(g_val.eLensType, LENS_1);
    EXPECT_EQ(g_val.nFwVersion, 0);  // only lens 3 stores the firmware number

    // Table mode 0 fills the first 20 entries from the default table and zeroes the remaining
    // ones.
    setCalibInformation(marks, 20, 0, 0, kW, kH, LENS_1, 0, nullptr, 12, 0);
    for (int id = 0; id < kMaxMarks; ++id) {
        const float x = id < 20 ? static_cast<float>(adblTweak_X_Table_QB[id]) : 0.0f;
        const float y = id < 20 ? static_cast<float>(adblTweak_Y_Table_QB[id]) : 0.0f;
        EXPECT_EQ(g_val.asPointTweak[id], CvPointF(x, y)) << id;
    }

    setCalibInformation(marks, 20, 0, 0, kW, kH, LENS_3, 0, nullptr, 12, 0);
    EXPECT_EQ(g_val.nFwVersion, 12);
}

TEST_F(AutoCalibrationTest, SavedOffsetsKeepTheFirmwareNumberAndStayWithinTheArrays)
{
    // With saved offsets the stored 7 must survive, although the call below passes 12 for lens 3.
    g_val.nFwVersion = 7;
    std::vector<float> saved(2 * 30);
    for (size_t i = 0; i < saved.size(); ++i)
        saved[i] = 0.5f * static_cast<float>(i);
    std::vector<Point2D32f> manyMarks(30, Point2D32f(11.0f, 12.0f));
    setCalibInformation(manyMarks.data(), 30, 0, 0, kW, kH, LENS_3, 30, saved.data(), 12, 0);
    EXPECT_EQ(g_val.nFwVersion, 7);
    EXPECT_EQ(g_val.nPointTweak, kMaxMarks);  // cut to the 25 entries the record holds
    // Offsets are stored as x, y pairs, so entry 24 comes from saved[48] and saved[49]: 0.5 * 48 =
    // 24 and 0.5 * 49 = 24.5.
    EXPECT_EQ(g_val.asPointTweak[24], CvPointF(24.0f, 24.5f));
    EXPECT_EQ(acWindow[24], CvPointD(11.0, 12.0));
}

TEST_F(AutoCalibrationTest, AutoFitNeedsTwelveCentresAndTwoSideIds)
{
    // Each refused case breaks one condition: the third list is the second without id 2, leaving
    // 11 centres; the fourth has 12 but holds id 1 in place of id 4.
    const struct {
        const char* name;
        std::vector<int> found;
        int result;
    } cases[] = {
        {"all 20", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 1},
        {"12 with sides 0 and 4", {0, 2, 4, 6, 7, 8, 11, 12, 13, 16, 17, 18}, 1},
        {"11 with sides 0 and 4", {0, 4, 6, 7, 8, 11, 12, 13, 16, 17, 18}, 0},
        {"12 with side 0 only", {0, 1, 2, 6, 7, 8, 11, 12, 13, 16, 17, 18}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setUpAuto(2);
        CvPointF all[kMaxMarks];
        writeTrueCentres(all, 20);
        for (int id : c.found)
            g_val.asCenterOfPatternsTwk[id] = all[id];
        double params[kCalibParamCount];
        // A filler value that stays in place when the fit returns without writing parameters.
        std::fill(std::begin(params), std::end(params), -7.0);
        AC_CallCalcCalibParameter(nullptr, params);
        EXPECT_EQ(g_val.nCalibResult, c.result);
        if (c.result == 1) {
            // The bound grows with the number of centres: 768 for 12, 1280 for 20.
            EXPECT_LT(g_val.dblCalibError, 64.0 * c.found.size());
        } else {
            EXPECT_EQ(params[0], -7.0);  // the fit did not run
        }
    }
}

TEST_F(AutoCalibrationTest, ManualFitNeedsEveryPointFoundAboveThree)
{
    // Only point 15 varies. The complete case keeps its true centre and ignores the value in last.
    const struct {
        const char* name;
        CvPointF last;  // point 15
        bool runs;
    } cases[] = {
        {"complete", CvPointF(0, 0), true},
        {"missing", CvPointF(0.0f, 0.0f), false},
        {"x at 3", CvPointF(3.0f, 50.0f), false},
        {"x above 3", CvPointF(3.01f, 50.0f), true},
    };
    InitialCalibration(kW, kH, false, marks);
    setCalibInformation(marks, 16, 0, 0, kW, kH, LENS_1, 0, nullptr, 0, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the centres but must leave acWindow alone, as the next line reads the window
        // points set before the loop.
        clear_mc_result();
        writeTrueCentres(g_val.asCenterOfPatternsTwk, 16);
        if (std::string(c.name) != "complete")
            g_val.asCenterOfPatternsTwk[15] = c.last;
        double params[kCalibParamCount];
        std::fill(std::begin(params), std::end(params), -7.0);
        MC_CallCalcCalibParameter(params);
        EXPECT_EQ(params[0] != -7.0, c.runs);
        if (!c.runs) {
            // The case with x at 3.01 runs on a wrong point, so its outcome is deliberately left
            // open; only the start of the fit is checked.
            EXPECT_EQ(g_val.nCalibResult, 0);
        } else if (std::string(c.name) == "complete") {
            EXPECT_EQ(g_val.nCalibResult, 1);
        }
    }
}

// The image pointer selects the source: with an image the fit reads asCenterOfPatternsOrg, with
// null asCenterOfPatternsTwk. Each half fills just one of them, so taking the wrong one gives
// result 0.
TEST_F(AutoCalibrationTest, TuningFitTakesRecognisedCentresWithAnImageAndModulePointsWithout)
{
    setUpAuto(2);
    const cv::Mat image(720, 1280, CV_8UC1, cv::Scalar(255));
    double params[kCalibParamCount];
    writeTrueCentres(g_val.asCenterOfPatternsOrg, 20);  // recognised, no module points
    SC_CallCalcCalibParameter(&image, params);
    EXPECT_EQ(g_val.nCalibResult, 1);
    SC_CallCalcCalibParameter(nullptr, params);
    EXPECT_EQ(g_val.nCalibResult, 0);

    clear_ac_result();
    writeTrueCentres(g_val.asCenterOfPatternsTwk, 20);  // module points, nothing recognised
    SC_CallCalcCalibParameter(nullptr, params);
    EXPECT_EQ(g_val.nCalibResult, 1);
    SC_CallCalcCalibParameter(&image, params);
    EXPECT_EQ(g_val.nCalibResult, 0);
}

TEST(CalcYThreshold, LastCameraRowSeeingTheTopThirtyPercent)
{
    // The identity maps a camera pixel to the same window pixel, and 30 % of 800 rows is 240, so
    // row 239 is the last one inside.
    const double identity[kCalibParamCount] = {1, 0, 0, 0, 1, 0, 0, 0, 640, 360, 0, 0, 0};
    EXPECT_EQ(calcYThreshold(identity, 1280, 800), 239);
    // Adding 5000 to X puts every camera pixel right of the 1280-pixel window, so no row qualifies
    // and the result is -1.
    const double shiftedAway[kCalibParamCount] = {1, 0, 5000, 0, 1, 0, 0, 0, 640, 360, 0, 0, 0};
    EXPECT_EQ(calcYThreshold(shiftedAway, 1280, 800), -1);
}

TEST_F(AutoCalibrationTest, FewerThanFourMarkersEndTheRecognitionWithoutCentres)
{
    // Hiding six or five of the nine markers gives one case on each side of the limit of four. The
    // discs stay visible in both.
    const struct {
        std::initializer_list<int> hidden;
        bool centresFound;
    } cases[] = {
        {{7, 11, 12, 13, 17, 18}, false},  // three markers left: 6, 8, 16
        {{7, 11, 12, 13, 17}, true},       // four markers left: 6, 8, 16, 18
    };
    for (const auto& c : cases) {
        setUpAuto(2);
        AC_CallFindPatternCenter(captureWithout(c.hidden));
        EXPECT_EQ(g_val.asCenterOfPatternsOrg[18].x > 3.0f, c.centresFound);
        EXPECT_EQ(g_val.asCenterOfPatternsOrg[0].x > 3.0f, c.centresFound);  // circles only after markers
        // Recognition leaves neither of these global work pointers set.
        EXPECT_EQ(m_psCalibration, nullptr);
        EXPECT_EQ(m_psCalibWide, nullptr);
        double params[kCalibParamCount] = {};
        // With four markers left, 15 centres remain, enough for the fit's minimum of twelve.
        AC_CallCalcCalibParameter(nullptr, params);
        EXPECT_EQ(g_val.nCalibResult, c.centresFound ? 1 : 0);
    }
}

TEST_F(AutoCalibrationTest, OnlyFoundCentresGetTheirOffset)
{
    setUpAuto(0);  // lens 1, plain table: every offset is nonzero
    // Hides one disc (2) and one marker (12), so a missing centre of either kind is covered.
    AC_CallFindPatternCenter(captureWithout({2, 12}));
    for (int id = 0; id < 20; ++id) {
        SCOPED_TRACE(id);
        const CvPointF& org = g_val.asCenterOfPatternsOrg[id];
        const CvPointF& twk = g_val.asCenterOfPatternsTwk[id];
        if (id == 2 || id == 12) {
            EXPECT_EQ(org, CvPointF(0.0f, 0.0f));
            // An offset added to a missing centre would turn it into a nonzero point that no
            // longer reads as absent.
            EXPECT_EQ(twk, org);
            continue;
        }
        cv::Point2d truthCentre;
        ASSERT_TRUE(truth.windowToCamera(cv::Point2d(marks[id].x, marks[id].y), &truthCentre));
        EXPECT_NEAR(org.x, truthCentre.x, 1.0);
        EXPECT_NEAR(org.y, truthCentre.y, 1.0);
        // The tolerance covers float rounding: neighbouring floats just above 1024 are about
        // 1.2e-4 apart.
        EXPECT_NEAR(twk.x, org.x + g_val.asPointTweak[id].x, 2e-4);
        EXPECT_NEAR(twk.y, org.y + g_val.asPointTweak[id].y, 2e-4);
        EXPECT_NE(twk, org);
    }
}

} // namespace
