// One whole auto-calibration computation on a synthetic 1280 x 720 capture set, as the
// controller runs it inside its slot: normalisation, AC_CallFindPatternCenter,
// AC_CallCalcCalibParameter and calcYThreshold. Prints the median of each stage next to the worst
// case the engine allows (two 5000 ms searches for the recognition, six 2000 ms fit runs) and
// the accuracy of the fitted map against the simulated camera's ground truth.
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "bench/MedianReport.h"
#include "simulator/CameraModel.h"
#include "simulator/ModuleCamera.h"
#include "tests/engine/SyntheticPattern.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Worst cases of the stages, ms: marker and circle searches of 5000 ms each (plus one pass),
// six fit runs of 2000 ms each.
constexpr double kRecognitionBudgetMs = 10000.0;
constexpr double kFitBudgetMs = 12000.0;
// The goal for the whole computation on the GUI thread, ms.
constexpr double kWholeGoalMs = 1000.0;

constexpr AutoCalibrationSetUp kSetUp{1280, 800, 3, 10, 0, 0, 2};

struct Scene {
    simulator::CameraModel truth;
    Point2D32f marks[kMaxMarks];
    cv::Mat black, white, pattern;
};

// Lens 3 (current firmware), the window's edges bowed outward but all marks in view, sensor
// noise 1.5 grey levels, the default projector levels and fall-off.
const Scene& scene()
{
    static const Scene s = [] {
        Scene sc;
        const std::array<cv::Point2d, 4> corners = {
            {{250, 140}, {1030, 135}, {1090, 600}, {190, 605}}};
        simulator::CameraModel::fromCorners(simulator::CameraModel::lensPreset(3, 10), corners, kSetUp.w, kSetUp.h,
                                            &sc.truth);
        simulator::CameraLook look;
        look.noiseSigma = 1.5;
        simulator::ModuleCamera camera(sc.truth, look);
        captureSet(camera, drawWindowPattern(kSetUp.w, kSetUp.h, 0, 0, sc.marks), sc.black, sc.white, sc.pattern);
        sc.black = sc.black.clone();
        sc.white = sc.white.clone();
        sc.pattern = sc.pattern.clone();
        return sc;
    }();
    return s;
}

std::vector<AutoCalibrationRun> g_runs;

void BM_WholeAutoCalibration(benchmark::State& state)
{
    const Scene& s = scene();
    MAX_CORNERS_WIDE_AC = 20;
    MAX_CORNERS_WIDE_MC = 16;
    for (auto _ : state) {
        g_runs.push_back(runAutoCalibration(kSetUp, s.marks, s.black, s.white, s.pattern));
        benchmark::DoNotOptimize(g_runs.back().params[0]);
    }
    state.counters["accepted"] = g_val.nCalibResult;
}
BENCHMARK(BM_WholeAutoCalibration)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

void printStage(const char* name, double (AutoCalibrationRun::*stage), double budgetMs)
{
    std::vector<double> ms;
    for (const AutoCalibrationRun& r : g_runs)
        ms.push_back(r.*stage);
    const double m = bench::median(ms);
    if (budgetMs > 0)
        std::printf("%-28s median %8.1f ms   worst case allowed %7.0f ms   ratio %.4f\n", name, m, budgetMs, m / budgetMs);
    else
        std::printf("%-28s median %8.1f ms\n", name, m);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_runs.empty())
        return 0;

    printStage("normalisation", &AutoCalibrationRun::normaliseMs, 0);
    printStage("recognition", &AutoCalibrationRun::recogniseMs, kRecognitionBudgetMs);
    printStage("fit", &AutoCalibrationRun::fitMs, kFitBudgetMs);
    printStage("calcYThreshold", &AutoCalibrationRun::yThresholdMs, 0);
    std::vector<double> whole;
    for (const AutoCalibrationRun& r : g_runs)
        whole.push_back(r.normaliseMs + r.recogniseMs + r.fitMs + r.yThresholdMs);
    const double m = bench::median(whole);
    std::printf("%-28s median %8.1f ms   worst case allowed %7.0f ms   ratio %.4f   goal %.0f ms: ratio %.3f\n",
                "whole auto calibration", m, kRecognitionBudgetMs + kFitBudgetMs, m / (kRecognitionBudgetMs + kFitBudgetMs),
                kWholeGoalMs, m / kWholeGoalMs);

    const Scene& s = scene();
    const simulator::CameraModel& truth = s.truth;
    const MapError e = compareWithReference(
        g_runs.back().params,
        [&truth](cv::Point2d p, cv::Point2d* w) {
            *w = truth.cameraToWindow(p);
            return std::isfinite(w->x) && std::isfinite(w->y);
        },
        kSetUp.w, kSetUp.h, s.marks);
    std::printf("accuracy (window px)         marks' span worst %.2f RMS %.2f; whole screen worst %.2f RMS %.2f;"
                " accepted %d, y threshold %d\n",
                e.spanWorst, e.spanRms, e.screenWorst, e.screenRms, g_val.nCalibResult, g_runs.back().yThreshold);
    return 0;
}
