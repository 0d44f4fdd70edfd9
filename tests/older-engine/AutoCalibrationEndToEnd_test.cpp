// The older auto calibration from end to end: the older window's disc pattern, seen by the
// simulated module's camera through a known model, turned into image 1 and image 2 as the
// simulated older module prepares them, then recognised and fitted through the engine's entries.
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "setup-older/engine/ACResultBlock.h"
#include "setup-older/engine/CalibrationFit.h"
#include "setup-older/engine/PatternRecognition.h"
#include "tests/older-engine/OlderViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using older_views::Pose;
using simulator::CameraModel;

// Checks the whole older auto calibration against a camera whose true map is known, one table row
// at a time. Each row is turned into a chain of camera models, from projector to window to mounted
// view, and the last one photographs the drawn disc pattern. The two resulting images go through
// the engine's recognition and then its fit, and the fitted parameters are compared with the true
// map. The engine keeps its inputs and results in the global older::g_val, so each row has to
// clear it, set it up, recognise, fit and read it in that order.
struct Case {
    const char* name;
    int w, h;
    int resolution;  // eResolution of the projector
    Pose pose;       // against the reference view: dx, dy (pixels), rotation (degrees), scale
    double lensShift;
    int ceiling, rear;
    double noise;  // grey levels
};

// The last two rows pair a window with a projector of another resolution, so that w and h cannot
// be taken from the resolution or the other way round.
const Case kCases[] = {
    {"WXGA 1280x800 reference view", 1280, 800, RESOLUTION_WXGA, {}, 0.0, 0, 0, 1.0},
    {"WXGA 1280x800 ceiling, moved", 1280, 800, RESOLUTION_WXGA, {12, -8, 1.0, 1.02}, 1.0, 1, 0, 1.5},
    {"WXGA 1280x800 rear, turned", 1280, 800, RESOLUTION_WXGA, {-10, 6, -1.5, 0.98}, -1.0, 0, 1, 1.0},
    {"XGA 1024x768 moved", 1024, 768, RESOLUTION_XGA, {6, 10, 0.5, 1.0}, 0.5, 0, 0, 2.0},
    {"XGA 1024x768 ceiling rear", 1024, 768, RESOLUTION_XGA, {-8, -6, -0.4, 1.02}, -0.5, 1, 1, 1.0},
    {"FHD 1920x1080 reference view", 1920, 1080, RESOLUTION_FHD, {}, 0.0, 0, 0, 1.0},
    {"FHD 1920x1080 ceiling, moved", 1920, 1080, RESOLUTION_FHD, {15, 10, 1.2, 0.97}, 1.0, 1, 0, 2.0},
    {"WXGA projector, 1920x1080 window", 1920, 1080, RESOLUTION_WXGA, {-5, 5, 0.6, 1.01}, 0.5, 0, 0, 1.0},
    {"FHD projector, 1280x800 window", 1280, 800, RESOLUTION_FHD, {5, -5, -0.6, 0.99}, -0.5, 0, 1, 1.0},
};

TEST(OlderAutoCalibrationEndToEnd, FitsTheTrueCameraMap)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Lens and pose follow the projector's resolution; the window's size only enters in the
        // next step.
        const CameraModel projector =
            older_views::projectorView(c.resolution, older_views::moduleLens(c.resolution, c.lensShift), c.pose);
        const CameraModel table = older_views::windowView(projector, c.resolution, c.w, c.h);
        const CameraModel truth = older_views::mountedView(table, c.w, c.h, c.ceiling, c.rear);
        simulator::CameraLook look;
        look.noiseSigma = c.noise;
        // The seed is the row's index plus one, 1 for the first row and 9 for the last, so the
        // noise repeats from run to run. Inserting a row changes the seed of all rows after it.
        look.seed = static_cast<std::uint64_t>(&c - kCases) + 1;
        simulator::ModuleCamera camera(truth, look);

        // Filled by drawOlderPattern, so the drawing must come before the engine and the error
        // measures, which all use these same positions.
        Point2D32f marks[kMaxMarks];
        const cv::Mat scene = older_views::drawOlderPattern(c.w, c.h, c.ceiling, marks);
        const simulator::ResultImages images = older_views::resultImages(camera, scene);

        older::clear_ac_result();
        older::setAutoCalParameter(marks, c.ceiling, c.rear, c.w, c.h);
        older::g_val.eResolutionType = c.resolution;
        // Only bare data pointers are passed, so images must stay alive during the call and have
        // the size the engine expects.
        older::AC_CallFindPatternCenter(images.pattern.data, images.screen.data);
        double params[kCalibParamCount] = {};
        EXPECT_TRUE(older::AC_CallCalcCalibParameter(params));
        EXPECT_EQ(older::g_val.nCalibResult, 1);
        int found = 0;
        // A centre counts only if both coordinates exceed 3: an entry at (0, 0) or (2.5, 200) is
        // not counted as found.
        for (const CvPointF& p : older::g_val.asCenterOfPatternsOrg)
            found += p.x > 3.0f && p.y > 3.0f ? 1 : 0;
        const int iterations = older::g_val.nCalibIteration;
        const double error = older::g_val.dblCalibError;

        const MapError e =
            older_views::methodError(params, truth, c.resolution, c.ceiling, c.rear, scene, marks, c.w, c.h);
        // Only printed, for comparison; the limit below applies to e.
        const MapError raw = older_views::cameraError(params, truth, c.ceiling, c.rear, marks, c.w, c.h);
        std::printf("[ %-34s ] %2d discs; discs' span: worst %.2f px, RMS %.2f px (camera's own map: worst %.2f, "
                    "RMS %.2f); fit error %.1f px^2, %d iterations\n",
                    c.name, found, e.spanWorst, e.spanRms, raw.spanWorst, raw.spanRms, error, iterations);
        EXPECT_GE(found, 12);
        // The limit is strict, so exactly 2.0 fails, and so does a NaN from a broken fit.
        EXPECT_LT(e.spanWorst, 2.0);
    }
}

}  // namespace
