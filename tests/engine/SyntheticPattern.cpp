/*
 * Builds the images and reference values for the recognition tests and measures how well a fit
 * matches them. A drawn pattern scene goes through the simulated camera as black, white and
 * pattern captures, which are normalised into one image and then recognised and fitted by the
 * engine. The engine keeps its recognition results in the global g_val, so offsetTarget has to
 * follow the run it describes, before another run replaces them. compareWithReference needs no
 * such order: it works only from the parameters, reference map and marks passed in.
 */
#include "tests/engine/SyntheticPattern.h"

#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/engine/AutoCalibration.h"
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "tests/engine/PatternPicture.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

cv::Mat drawWindowPattern(int w, int h, int ceiling, int rear, Point2D32f* marks)
{
    // Fills marks first, because paint reads the layout from them.
    InitialCalibration(w, h, true, marks);
    return pattern_picture::paint(w, h, marks, ceiling, rear);
}

void captureSet(simulator::ModuleCamera& camera, const cv::Mat& patternScene, cv::Mat& black, cv::Mat& white,
                cv::Mat& pattern)
{
    const int gain = simulator::ModuleCamera::kNeutralGain;
    // Both flat scenes take the pattern scene's size and the same gain, so the three captures
    // differ only in what is shown.
    camera.render(cv::Mat(patternScene.size(), CV_8UC1, cv::Scalar(0)), gain, black);
    camera.render(cv::Mat(patternScene.size(), CV_8UC1, cv::Scalar(255)), gain, white);
    camera.render(patternScene, gain, pattern);
}

cv::Mat normalisedCapture(simulator::ModuleCamera& camera, const cv::Mat& patternScene)
{
    cv::Mat black, white, pattern, result;
    captureSet(camera, patternScene, black, white, pattern);
    AC_GeneratePatternResultImage(black, white, pattern, result);
    return result;
}

AutoCalibrationRun runAutoCalibration(const AutoCalibrationSetUp& setUp, const Point2D32f* marks, const cv::Mat& black,
                                      const cv::Mat& white, const cv::Mat& pattern)
{
    AutoCalibrationRun run;
    QElapsedTimer clock;
    clock.start();
    cv::Mat normalised;
    AC_GeneratePatternResultImage(black, white, pattern, normalised);
    run.normaliseMs = clock.nsecsElapsed() / 1e6;

    // Restarting here makes recogniseMs cover the clearing and the set-up as well as the search
    // for the centres.
    clock.restart();
    clear_ac_result();
    setCalibInformation(marks, 20, setUp.ceiling, setUp.rear, setUp.w, setUp.h, static_cast<eLens>(setUp.lens), 0,
                        nullptr, setUp.firmware, setUp.tableMode);
    AC_CallFindPatternCenter(normalised);
    run.recogniseMs = clock.nsecsElapsed() / 1e6;

    clock.restart();
    AC_CallCalcCalibParameter(&normalised, run.params);
    run.fitMs = clock.nsecsElapsed() / 1e6;

    clock.restart();
    // Takes the parameters the fit has just written, so it has to come last.
    run.yThreshold = calcYThreshold(run.params, setUp.w, setUp.h);
    run.yThresholdMs = clock.nsecsElapsed() / 1e6;
    return run;
}

simulator::CameraLook cleanLook()
{
    simulator::CameraLook look;
    look.cornerBrightness = 1.0;
    look.noiseSigma = 0.0;
    return look;
}

int drawnPosition(int id, int ceiling, int rear)
{
    // Ids count row by row, five to a row, and ceiling flips the rows of a four-row grid, so ids
    // run from 0 to 19. The columns flip when exactly one of ceiling and rear is set. Id 6 (row 1,
    // column 1) goes to 13 with ceiling alone, 8 with rear alone and 11 with both.
    const int r = id / 5;
    const int c = id % 5;
    const int row = ceiling ? 3 - r : r;
    const int column = (ceiling != 0) != (rear != 0) ? 4 - c : c;
    return row * 5 + column;
}

cv::Point2d trueCameraPoint(const simulator::CameraModel& truth, int ceiling, int rear, const Point2D32f* marks, int id)
{
    const Point2D32f& drawn = marks[drawnPosition(id, ceiling, rear)];
    cv::Point2d p(-1.0, -1.0);
    truth.windowToCamera(cv::Point2d(drawn.x, drawn.y), &p);
    return p;
}

void offsetTarget(const simulator::CameraModel& truth, int ceiling, int rear, const Point2D32f* marks, double* target)
{
    CvPointD camera[20];
    CvPointD window[20];
    int n = 0;
    for (int id = 0; id < 20; ++id) {
        // Skips ids without a found centre; n advances only for those kept, so camera and window
        // stay paired without gaps. If id 0 is missing, id 1 fills slot 0 of both.
        if (!(g_val.asCenterOfPatternsOrg[id].x > 3.0f && g_val.asCenterOfPatternsOrg[id].y > 3.0f))
            continue;
        const cv::Point2d p = trueCameraPoint(truth, ceiling, rear, marks, id);
        camera[n] = CvPointD(p.x + g_val.asPointTweak[id].x, p.y + g_val.asPointTweak[id].y);
        window[n] = acWindow[id];
        ++n;
    }
    int iterations = 0;
    double error = 0.0;
    calcCalibrationParameter(true, nullptr, g_val.adblProjection, n, camera, window, target, &iterations, &error);
}

MapError compareWithReference(const double* fitted, const ReferenceMap& reference, int w, int h,
                              const Point2D32f* marks, int markCount)
{
    // The box starts inside out, so the first mark sets all four sides; with no marks it contains
    // no point and the span errors stay 0.
    double left = std::numeric_limits<double>::max(), right = -left, top = left, bottom = -left;
    for (int id = 0; id < markCount; ++id) {
        left = std::min(left, double(marks[id].x));
        right = std::max(right, double(marks[id].x));
        top = std::min(top, double(marks[id].y));
        bottom = std::max(bottom, double(marks[id].y));
    }
    CalibrationWide model;
    model.setParameters(fitted);
    MapError e;
    double spanSum = 0.0, screenSum = 0.0;
    int spanCount = 0, screenCount = 0;
    for (int y = 0; y < 720; y += 4) {
        for (int x = 0; x < 1280; x += 4) {
            cv::Point2d truth;
            // truth is read only after reference has returned true. The right and bottom window
            // edges are excluded, whereas the marks' box below includes its edges.
            if (!reference(cv::Point2d(x, y), &truth) || !(truth.x >= 0 && truth.x < w && truth.y >= 0 && truth.y < h))
                continue;
            double X, Y;
            model.CalPosition(x, y, &X, &Y);
            // Squared distance: offsets of 3 and 4 pixels add 25 to the sums, while the worst
            // values take the root, 5.
            const double d2 = (X - truth.x) * (X - truth.x) + (Y - truth.y) * (Y - truth.y);
            e.screenWorst = std::max(e.screenWorst, std::sqrt(d2));
            screenSum += d2;
            ++screenCount;
            if (truth.x >= left && truth.x <= right && truth.y >= top && truth.y <= bottom) {
                e.spanWorst = std::max(e.spanWorst, std::sqrt(d2));
                spanSum += d2;
                ++spanCount;
            }
        }
    }
    // A result of 0 can also mean that no point was counted.
    e.spanRms = spanCount ? std::sqrt(spanSum / spanCount) : 0.0;
    e.screenRms = screenCount ? std::sqrt(screenSum / screenCount) : 0.0;
    return e;
}
