// Speed of the first recognition steps on a synthetic 1280 x 720 auto-calibration capture:
// the normalisation against a floor of one library pass over a capture, and the marker search
// against its 5000 ms budget.
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "bench/MedianReport.h"
#include "bench/QtPlatform.h"
#include "simulator/ModuleCamera.h"
#include "tests/engine/PatternPicture.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cstdio>

namespace {

constexpr double kMarkerSearchBudgetMs = 5000.0;  // the search's own wall-clock budget

struct Captures {
    cv::Mat black, white, pattern, normalised;
};

// The 1920 x 1080 pattern seen by the simulated camera (keystoned view, lens 3), with projector
// levels, fall-off, blur and sensor noise.
const Captures& captures()
{
    static const Captures c = [] {
        constexpr int w = 1920, h = 1080;
        Point2D32f marks[kMaxMarks];
        InitialCalibration(w, h, true, marks);
        const cv::Mat scene = pattern_picture::paint(w, h, marks, 0, 0);

        simulator::CameraLook look;
        look.noiseSigma = 2.0;
        // Aimed so that the whole screen, bowed outward by the lens, stays inside the image.
        const std::array<cv::Point2d, 4> corners = {cv::Point2d(236, 112), cv::Point2d(1050, 106),
                                                    cv::Point2d(1140, 606), cv::Point2d(146, 612)};
        simulator::CameraModel model;
        simulator::CameraModel::fromCorners(simulator::CameraModel::lensPreset(3, 10), corners, w, h, &model);
        simulator::ModuleCamera camera(model, look);
        auto expose = [&](const cv::Mat& picture) {
            cv::Mat capture;
            camera.render(picture, simulator::ModuleCamera::kNeutralGain, capture);
            return capture.clone();
        };
        Captures cap;
        cap.black = expose(cv::Mat(h, w, CV_8UC1, cv::Scalar(0)));
        cap.white = expose(cv::Mat(h, w, CV_8UC1, cv::Scalar(255)));
        cap.pattern = expose(scene);
        AC_GeneratePatternResultImage(cap.black, cap.white, cap.pattern, cap.normalised);
        cap.normalised = cap.normalised.clone();
        return cap;
    }();
    return c;
}

void BM_OneCapturePass(benchmark::State& state)
{
    const Captures& c = captures();
    cv::Mat out(720, 1280, CV_8UC1);
    for (auto _ : state) {
        cv::subtract(c.white, c.black, out);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_AC_GeneratePatternResultImage(benchmark::State& state)
{
    const Captures& c = captures();
    cv::Mat result(720, 1280, CV_8UC1);
    for (auto _ : state) {
        AC_GeneratePatternResultImage(c.black, c.white, c.pattern, result);
        benchmark::DoNotOptimize(result.data);
    }
}

void BM_recogMarkerAndCombine(benchmark::State& state)
{
    const Captures& c = captures();
    MAX_CORNERS_WIDE_AC = 20;
    int found = 0;
    for (auto _ : state) {
        QPointF centres[kMaxMarks];
        std::vector<Marker> perId[kMaxMarks];
        recogMarkerAndCombine(c.normalised, centres, perId);
        found = 0;
        for (int id = 0; id < kMaxMarks; ++id)
            found += isValidMarkerID(id) && centres[id].x() > 3 && centres[id].y() > 3;
    }
    state.counters["markers"] = found;
}

BENCHMARK(BM_OneCapturePass)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_AC_GeneratePatternResultImage)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_recogMarkerAndCombine)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);

// Prints each median on one line next to its budget or floor (times in ms, the benchmarks' unit).
void printFigures(const bench::MedianReport& medians)
{
    if (medians.has("BM_AC_GeneratePatternResultImage") && medians.has("BM_OneCapturePass")) {
        const double ms = medians.time("BM_AC_GeneratePatternResultImage");
        const double pass = medians.time("BM_OneCapturePass");
        std::printf("AC_GeneratePatternResultImage: median %.3f ms = %.2f x one OpenCV pass over a capture (%.3f ms)\n",
                    ms, bench::ratio(ms, pass), pass);
    }
    if (medians.has("BM_recogMarkerAndCombine")) {
        const double ms = medians.time("BM_recogMarkerAndCombine");
        std::printf("recogMarkerAndCombine: median %.1f ms, budget %.0f ms, ratio %.4f (%.0f of 9 markers)\n", ms,
                    kMarkerSearchBudgetMs, ms / kMarkerSearchBudgetMs,
                    medians.counter("BM_recogMarkerAndCombine", "markers"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::defaultQtPlatform();
    QGuiApplication app(argc, argv);  // the pattern is painted with QPainter
    return bench::runWithMedianReport(argc, argv, printFigures);
}
