// The older engine's recognition (30 centre-disc and 30 border-disc passes, and the far-corner
// retry when a far corner is missing) and its two-run fit on a synthetic pair of images from the
// simulated older module, next to the newer engine's recognition and fit on its own pattern.
// Both run inside a GUI slot: far under a second together is the goal.
#include "T3SetupCtrl/engine/AutoCalibration.h"
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "bench/MedianReport.h"
#include "bench/QtPlatform.h"
#include "setup-older/engine/ACResultBlock.h"
#include "setup-older/engine/CalibrationFit.h"
#include "setup-older/engine/PatternRecognition.h"
#include "simulator/CameraModel.h"
#include "simulator/ModuleCamera.h"
#include "tests/engine/SyntheticPattern.h"
#include "tests/older-engine/OlderViews.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace {

// The goal for recognition and fit together on the GUI thread, ms.
constexpr double kGoalMs = 1000.0;
constexpr int kW = 1280;
constexpr int kH = 800;

// The older module's images of its pattern: reference view of a WXGA projector, lens a little off
// the fixed one, sensor noise 1.5 grey levels, the default projector levels and fall-off.
struct OlderScene {
    Point2D32f marks[kMaxMarks];
    simulator::ResultImages images;
};

const OlderScene& olderScene()
{
    static const OlderScene s = [] {
        OlderScene sc;
        const simulator::CameraModel truth = older_views::windowView(
            older_views::projectorView(RESOLUTION_WXGA, older_views::moduleLens(RESOLUTION_WXGA, 0.5),
                                       {4, -3, 0.5, 1.0}),
            RESOLUTION_WXGA, kW, kH);
        simulator::CameraLook look;
        look.noiseSigma = 1.5;
        simulator::ModuleCamera camera(truth, look);
        sc.images = older_views::resultImages(camera, older_views::drawOlderPattern(kW, kH, 0, sc.marks));
        return sc;
    }();
    return s;
}

void recogniseOlder()
{
    const OlderScene& s = olderScene();
    older::clear_ac_result();
    older::setAutoCalParameter(s.marks, 0, 0, kW, kH);
    older::g_val.eResolutionType = RESOLUTION_WXGA;
    older::AC_CallFindPatternCenter(s.images.pattern.data, s.images.screen.data);
}

// The newer module's normalised capture of its pattern, as its own bench takes it.
constexpr AutoCalibrationSetUp kNewerSetUp{kW, kH, 3, 10, 0, 0, 2};
struct NewerScene {
    Point2D32f marks[kMaxMarks];
    cv::Mat normalised;
};

const NewerScene& newerScene()
{
    static const NewerScene s = [] {
        NewerScene sc;
        const std::array<cv::Point2d, 4> corners = {{{250, 140}, {1030, 135}, {1090, 600}, {190, 605}}};
        simulator::CameraModel truth;
        simulator::CameraModel::fromCorners(simulator::CameraModel::lensPreset(3, 10), corners, kW, kH, &truth);
        simulator::CameraLook look;
        look.noiseSigma = 1.5;
        simulator::ModuleCamera camera(truth, look);
        sc.normalised = normalisedCapture(camera, drawWindowPattern(kW, kH, 0, 0, sc.marks)).clone();
        return sc;
    }();
    return s;
}

void recogniseNewer()
{
    const NewerScene& s = newerScene();
    MAX_CORNERS_WIDE_AC = 20;
    MAX_CORNERS_WIDE_MC = 16;
    clear_ac_result();
    setCalibInformation(s.marks, 20, 0, 0, kW, kH, static_cast<eLens>(kNewerSetUp.lens), 0, nullptr,
                        kNewerSetUp.firmware, kNewerSetUp.tableMode);
    AC_CallFindPatternCenter(s.normalised);
}

int foundOlderDiscs()
{
    return static_cast<int>(std::count_if(std::begin(older::g_val.asCenterOfPatternsOrg),
                                          std::end(older::g_val.asCenterOfPatternsOrg),
                                          [](const CvPointF& p) { return p.x > 3.0f && p.y > 3.0f; }));
}

void BM_OlderRecognition(benchmark::State& state)
{
    olderScene();
    for (auto _ : state)
        recogniseOlder();
    state.counters["discs"] = foundOlderDiscs();
}

void BM_OlderFit(benchmark::State& state)
{
    recogniseOlder();
    double params[kCalibParamCount];
    for (auto _ : state)
        older::AC_CallCalcCalibParameter(params);
    state.counters["accepted"] = older::g_val.nCalibResult;
    state.counters["iterations"] = older::g_val.nCalibIteration1 + older::g_val.nCalibIteration2;
}

void BM_NewerRecognition(benchmark::State& state)
{
    newerScene();
    for (auto _ : state)
        recogniseNewer();
}

void BM_NewerFit(benchmark::State& state)
{
    recogniseNewer();
    const NewerScene& s = newerScene();
    double params[kCalibParamCount];
    for (auto _ : state)
        AC_CallCalcCalibParameter(&s.normalised, params);
    state.counters["accepted"] = g_val.nCalibResult;
}

#define OLDER_BENCH(fn)                                                                                                \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)
OLDER_BENCH(BM_OlderRecognition);
OLDER_BENCH(BM_OlderFit);
OLDER_BENCH(BM_NewerRecognition);
OLDER_BENCH(BM_NewerFit);

void print(const bench::MedianReport& r)
{
    const auto line = [&](const char* stage, const std::string& older, const std::string& newer) {
        const double o = r.time(older), n = r.time(newer);
        std::printf("%-12s older engine median %8.2f ms   newer engine median %8.2f ms   ratio %.3f\n", stage, o, n,
                    bench::ratio(o, n));
    };
    line("recognition", "BM_OlderRecognition", "BM_NewerRecognition");
    line("fit", "BM_OlderFit", "BM_NewerFit");
    const double whole = r.time("BM_OlderRecognition") + r.time("BM_OlderFit");
    std::printf("%-12s older engine median %8.2f ms   goal %.0f ms   ratio %.3f   (%g discs, %g fit iterations, "
                "accepted %g)\n",
                "together", whole, kGoalMs, bench::ratio(whole, kGoalMs), r.counter("BM_OlderRecognition", "discs"),
                r.counter("BM_OlderFit", "iterations"), r.counter("BM_OlderFit", "accepted"));
}

}  // namespace

int main(int argc, char** argv)
{
    bench::defaultQtPlatform();
    QGuiApplication app(argc, argv);
    return bench::runWithMedianReport(argc, argv, print);
}
