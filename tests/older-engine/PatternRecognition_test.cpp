// The recognition's outcomes through its entry point on the reference view of a 1280 x 800
// window: which images and patterns it rejects (nothing of them reaches the result block, and the
// fit then leaves the parameters alone), and what it hands on when only 12 discs are seen.
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "setup-older/engine/ACResultBlock.h"
#include "setup-older/engine/CalibrationFit.h"
#include "setup-older/engine/PatternRecognition.h"
#include "setup-older/engine/ReferenceData.h"
#include "tests/older-engine/OlderViews.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <functional>
#include <vector>

namespace {

constexpr int kW = 1280;
constexpr int kH = 800;

// What a case does to the pattern or to the images before the recognition.
struct Edit {
    std::vector<int> erased;  // layout entries whose disc is not drawn
    int moved = -1;           // a centre disc drawn this far right instead, window pixels
    int movedBy = 0;
    std::function<void(cv::Mat& screen)> screen;  // replaces image 2
};

class OlderRecognition : public ::testing::Test {
protected:
    // Recognises the reference view of the edited pattern: true when the result block got centres.
    bool recognise(const Edit& edit)
    {
        const simulator::CameraModel truth = older_views::windowView(
            older_views::projectorView(RESOLUTION_WXGA, older_views::moduleLens(RESOLUTION_WXGA, 0.0), {}),
            RESOLUTION_WXGA, kW, kH);
        cv::Mat scene = older_views::drawOlderPattern(kW, kH, 0, marks);
        int large = 0, small = 0;
        T2Utils::getAutoCalPatternSize(kW, kH, &large, &small);
        const auto centre = [this](int entry) { return cv::Point(qRound(marks[entry].x), qRound(marks[entry].y)); };
        for (int entry : edit.erased)
            cv::circle(scene, centre(entry), large + 4, cv::Scalar(255), cv::FILLED);
        if (edit.moved >= 0) {
            cv::circle(scene, centre(edit.moved), large + 4, cv::Scalar(255), cv::FILLED);
            cv::circle(scene, centre(edit.moved) + cv::Point(edit.movedBy, 0), small, cv::Scalar(0), cv::FILLED);
        }
        simulator::ModuleCamera camera(truth);
        simulator::ResultImages images = older_views::resultImages(camera, scene);
        if (edit.screen)
            edit.screen(images.screen);

        older::clear_ac_result();
        older::setAutoCalParameter(marks, 0, 0, kW, kH);
        older::g_val.eResolutionType = RESOLUTION_WXGA;
        older::AC_CallFindPatternCenter(images.pattern.data, images.screen.data);
        return older::g_val.sLargestContourRect != cv::Rect();
    }

    static int foundCount()
    {
        int n = 0;
        for (const CvPointF& p : older::g_val.asCenterOfPatternsOrg)
            n += p.x > 3.0f && p.y > 3.0f ? 1 : 0;
        return n;
    }

    Point2D32f marks[kMaxMarks];
};

struct Rejection {
    const char* name;
    Edit edit;
};

const Rejection kRejections[] = {
    {"no screen in image 2", {{}, -1, 0, [](cv::Mat& s) { s.setTo(0); }}},
    {"screen area above 600,000 pixels", {{}, -1, 0, [](cv::Mat& s) { s.setTo(255); }}},
    {"screen area below 240,000 pixels",
     {{},
      -1,
      0,
      [](cv::Mat& s) {
          s.setTo(0);
          s(cv::Rect(200, 200, 900, 260)).setTo(255);
      }}},
    {"four centre discs", {{13, 14}, -1, 0, nullptr}},
    {"a centre disc out of place", {{}, 14, 40, nullptr}},
    {"eleven discs after the far-corner retry", {{0, 1, 2, 7, 8}, -1, 0, nullptr}},
};

}  // namespace

TEST_F(OlderRecognition, RejectsWithNothingInTheResultBlock)
{
    for (const Rejection& r : kRejections) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(recognise(r.edit));
        EXPECT_EQ(older::g_val.sLargestContourRect, cv::Rect());
        for (int i = 0; i < older::kPatternCount; ++i) {
            EXPECT_EQ(older::g_val.asCenterOfPatternsOrg[i], CvPointF()) << i;
            EXPECT_EQ(older::g_val.asCenterOfPatternsTwk[i], CvPointF()) << i;
        }
        // The fit then has no points: no parameters, not accepted.
        double params[kCalibParamCount];
        std::fill(std::begin(params), std::end(params), 7.0);
        EXPECT_FALSE(older::AC_CallCalcCalibParameter(params));
        EXPECT_EQ(older::g_val.nCalibResult, 0);
        for (double p : params)
            EXPECT_EQ(p, 7.0);
    }
}

TEST_F(OlderRecognition, TwelveDiscsAreEnoughAndOnlyFoundOnesMove)
{
    ASSERT_TRUE(recognise({{1, 2, 7, 8}, -1, 0, nullptr}));
    EXPECT_EQ(foundCount(), 12);
    const older::ResolutionReference& ref = older::resolutionReference(RESOLUTION_WXGA);
    for (int i = 0; i < older::kPatternCount; ++i) {
        const CvPointF& org = older::g_val.asCenterOfPatternsOrg[i];
        const CvPointF& twk = older::g_val.asCenterOfPatternsTwk[i];
        if (i == 1 || i == 2 || i == 7 || i == 8) {
            EXPECT_EQ(org, CvPointF()) << i;
            EXPECT_EQ(twk, CvPointF()) << i;
            continue;
        }
        EXPECT_EQ(twk.x, static_cast<float>(static_cast<double>(org.x) + ref.tweakX[i])) << i;
        EXPECT_EQ(twk.y, static_cast<float>(static_cast<double>(org.y) + ref.tweakY[i])) << i;
    }
    double params[kCalibParamCount] = {};
    EXPECT_TRUE(older::AC_CallCalcCalibParameter(params));
}

TEST_F(OlderRecognition, AFarCornerMissingFromThePatternIsLeftOut)
{
    // Index 3 is searched again on the softened image and still not found; index 0 is found again.
    ASSERT_TRUE(recognise({{3}, -1, 0, nullptr}));
    EXPECT_EQ(foundCount(), 15);
    EXPECT_EQ(older::g_val.asCenterOfPatternsOrg[3], CvPointF());
    EXPECT_GT(older::g_val.asCenterOfPatternsOrg[0].x, 3.0f);
}
