// One whole auto-calibration computation on a synthetic 1280 x 720 capture set, as the
// controller runs it inside its slot: normalisation, AC_CallFindPatternCenter,
// AC_CallCalcCalibParameter and calcYThreshold, with 8 worker threads and with one.
//
// Each repetition also measures the computation's parallel floor: the 32 images that the marker
// search hands its detector (the grey capture and its 31 threshold binarisations), each given to
// the bare library detection with the detector's parameters, all 32 in one parallel_for_. Both
// run back to back in the same repetition, so that the machine's load weighs on both alike.
// Prints, per thread count, the medians of the whole computation and of the floor and their
// ratio, the median of each stage next to the worst case the engine allows, and the accuracy of
// the fitted map against the simulated camera's ground truth.
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/engine/MarkerDetector.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "bench/MedianReport.h"
#include "bench/QtPlatform.h"
#include "simulator/CameraModel.h"
#include "simulator/ModuleCamera.h"
#include "tests/engine/SyntheticPattern.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Worst cases of the stages, ms: marker and circle searches of 5000 ms each (plus one pass),
// six fit runs of 2000 ms each.
constexpr double kRecognitionBudgetMs = 10000.0;
constexpr double kFitBudgetMs = 12000.0;
// The goal: the whole computation within this factor of its parallel floor.
constexpr double kFloorGoal = 1.5;

constexpr AutoCalibrationSetUp kSetUp{1280, 800, 3, 10, 0, 0, 2};

struct Scene {
    simulator::CameraModel truth;
    Point2D32f marks[kMaxMarks];
    cv::Mat black, white, pattern;
    // The floor's input: the normalised capture and its binarisation under every threshold
    // candidate, as the marker search hands them to its detector.
    std::vector<cv::Mat> floorImages;
};

// Lens 3 (current firmware), the window's edges bowed outward but all marks in view, sensor
// noise 1.5 grey levels, the default projector levels and fall-off.
const Scene& scene()
{
    static const Scene s = [] {
        Scene sc;
        const std::array<cv::Point2d, 4> corners = {{{250, 140}, {1030, 135}, {1090, 600}, {190, 605}}};
        simulator::CameraModel::fromCorners(simulator::CameraModel::lensPreset(3, 10), corners, kSetUp.w, kSetUp.h,
                                            &sc.truth);
        simulator::CameraLook look;
        look.noiseSigma = 1.5;
        simulator::ModuleCamera camera(sc.truth, look);
        captureSet(camera, drawWindowPattern(kSetUp.w, kSetUp.h, 0, 0, sc.marks), sc.black, sc.white, sc.pattern);
        sc.black = sc.black.clone();
        sc.white = sc.white.clone();
        sc.pattern = sc.pattern.clone();

        cv::Mat normalised;
        AC_GeneratePatternResultImage(sc.black, sc.white, sc.pattern, normalised);
        sc.floorImages.push_back(normalised.clone());
        std::vector<int> thresholds;
        selectThresholdUsingHistogram(normalised, thresholds, true);
        for (int t : thresholds) {
            cv::Mat binary;
            cv::threshold(normalised, binary, t, 255.0, cv::THRESH_BINARY);
            sc.floorImages.push_back(binary);
        }
        return sc;
    }();
    return s;
}

// The floor: every image of the marker search through the bare library detection at once.
double floorMs(const Scene& s)
{
    QElapsedTimer clock;
    clock.start();
    cv::parallel_for_(cv::Range(0, static_cast<int>(s.floorImages.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            std::vector<std::vector<cv::Point2f>> corners;
            std::vector<int> ids;
            MarkerDetector::detectSquares(s.floorImages[i], i == 0 ? MarkerImage::Grey : MarkerImage::TwoLevel, corners,
                                          ids);
            benchmark::DoNotOptimize(ids.data());
        }
    });
    return clock.nsecsElapsed() / 1e6;
}

std::map<int, std::vector<AutoCalibrationRun>> g_runs;  // by thread count

void BM_AutoCalibration(benchmark::State& state, int threads)
{
    const Scene& s = scene();
    MAX_CORNERS_WIDE_AC = 20;
    MAX_CORNERS_WIDE_MC = 16;
    const int previousThreads = cv::getNumThreads();
    cv::setNumThreads(threads);
    for (auto _ : state) {
        const double floor = floorMs(s);
        const AutoCalibrationRun run = runAutoCalibration(kSetUp, s.marks, s.black, s.white, s.pattern);
        benchmark::DoNotOptimize(run.params[0]);
        g_runs[threads].push_back(run);
        state.counters["floor_ms"] = floor;
        state.counters["whole_ms"] = run.normaliseMs + run.recogniseMs + run.fitMs + run.yThresholdMs;
    }
    cv::setNumThreads(previousThreads);
    state.counters["accepted"] = g_val.nCalibResult;
}
BENCHMARK_CAPTURE(BM_AutoCalibration, threads8, 8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_AutoCalibration, threads1, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void printStage(const std::vector<AutoCalibrationRun>& runs, const char* name, double(AutoCalibrationRun::*stage),
                double budgetMs)
{
    std::vector<double> ms;
    for (const AutoCalibrationRun& r : runs)
        ms.push_back(r.*stage);
    const double m = bench::median(ms);
    if (budgetMs > 0)
        std::printf("  %-26s median %8.1f ms   worst case allowed %7.0f ms   ratio %.4f\n", name, m, budgetMs,
                    m / budgetMs);
    else
        std::printf("  %-26s median %8.1f ms\n", name, m);
}

void printFigures(const bench::MedianReport& medians)
{
    for (const int threads : {8, 1}) {
        const std::string name = "BM_AutoCalibration/threads" + std::to_string(threads);
        if (!medians.has(name))
            continue;
        const double whole = medians.counter(name, "whole_ms");
        const double floor = medians.counter(name, "floor_ms");
        std::printf("%d thread%s: whole auto calibration median %.1f ms, floor (32 bare detections in one "
                    "parallel_for_) median %.1f ms, ratio %.2f (goal %.1f)\n",
                    threads, threads == 1 ? "" : "s", whole, floor, bench::ratio(whole, floor), kFloorGoal);
        const std::vector<AutoCalibrationRun>& runs = g_runs[threads];
        printStage(runs, "normalisation", &AutoCalibrationRun::normaliseMs, 0);
        printStage(runs, "recognition", &AutoCalibrationRun::recogniseMs, kRecognitionBudgetMs);
        printStage(runs, "fit", &AutoCalibrationRun::fitMs, kFitBudgetMs);
        printStage(runs, "calcYThreshold", &AutoCalibrationRun::yThresholdMs, 0);
    }
    if (g_runs.empty())
        return;

    const Scene& s = scene();
    const simulator::CameraModel& truth = s.truth;
    const AutoCalibrationRun& last = g_runs.begin()->second.back();
    const MapError e = compareWithReference(
        last.params,
        [&truth](cv::Point2d p, cv::Point2d* w) {
            *w = truth.cameraToWindow(p);
            return std::isfinite(w->x) && std::isfinite(w->y);
        },
        kSetUp.w, kSetUp.h, s.marks);
    std::printf("accuracy (window px): marks' span worst %.2f RMS %.2f; whole screen worst %.2f RMS %.2f;"
                " accepted %d, y threshold %d\n",
                e.spanWorst, e.spanRms, e.screenWorst, e.screenRms, g_val.nCalibResult, last.yThreshold);
}

}  // namespace

int main(int argc, char** argv)
{
    bench::defaultQtPlatform();
    QGuiApplication app(argc, argv);  // the pattern is painted with QPainter
    return bench::runWithMedianReport(argc, argv, printFigures);
}
