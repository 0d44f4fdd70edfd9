// The simulated older module's standard view against what the older recognition expects of it:
// the pattern's centre discs appear at their reference places, through the module's own lens.
#include "simulator/OlderCameraView.h"

#include "T3SetupCtrl/link/T3Types.h"
#include "setup-older/engine/ReferenceData.h"
#include "setup-older/marks/CalibrationMarks.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <vector>

namespace {

// How far a centre disc may appear from its reference place, camera pixels: the reference's six
// places come from a real module and lie on no exact projection; the recognition looks 20 px far.
constexpr double kCentreTolerancePx = 1.0;

TEST(OlderCameraView, CentreDiscsAppearAtTheirReferencePlaces)
{
    const struct {
        const char* name;
        int resolution;  // told to the module
        int w, h;        // the screen, which fills the projected area
        int reference;   // the recognition's data for it
    } cases[] = {
        {"WXGA", RESOLUTION_WXGA, 1280, 800, RESOLUTION_WXGA},
        {"1080p", RESOLUTION_FHD, 1920, 1080, RESOLUTION_FHD},
        {"XGA, taken as 16:10", RESOLUTION_XGA, 1280, 800, RESOLUTION_WXGA},
        {"none told yet", RESOLUTION_NONE, 1280, 800, RESOLUTION_WXGA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const simulator::CameraModel view = simulator::olderStandardView(cv::Size(c.w, c.h), c.resolution);
        const older::ResolutionReference& reference = older::resolutionReference(c.reference);
        const simulator::RadialLens lens = view.lens();
        const std::vector<double> seenLens = {lens.cx, lens.cy, lens.k1, lens.k2, lens.k3};
        EXPECT_EQ(seenLens, std::vector<double>(reference.lens, reference.lens + 5));
        Point2D32f marks[kMaxMarks];
        older::InitialCalibration(c.w, c.h, true, DEVICE_TYPE_2, marks);
        for (int i : older::kCentrePatterns) {
            cv::Point2d seen;
            ASSERT_TRUE(view.windowToCamera(cv::Point2d(qRound(marks[i].x), qRound(marks[i].y)), &seen));
            const cv::Point2d expected(reference.centres[i].x(), reference.centres[i].y());
            EXPECT_LT(cv::norm(seen - expected), kCentreTolerancePx) << "disc " << i;
        }
    }
}

}  // namespace
