// Speed of the model fit: calcCalibrationParameter with its six start variants on 20 pairs of a
// 1920 x 1080 window seen through the lens-3 model (0.3 pixel of noise), against the budget of
// 2000 ms per variant (12 s for six).
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "bench/MedianReport.h"
#include "simulator/CameraModel.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr double kSixVariantBudgetMs = 6 * 2000.0;  // each variant's own wall-clock budget

struct Pairs {
    bool valid = true;  // false when the ground-truth model or a mark's camera point failed
    std::vector<cv::Point2d> camera, window;
    double projection[9];
};

const Pairs& pairs()
{
    static const Pairs p = [] {
        using simulator::CameraModel;
        const std::array<cv::Point2d, 4> corners = {{{250, 160}, {1030, 170}, {1010, 580}, {270, 570}}};
        CameraModel truth;
        Pairs out;
        out.valid = CameraModel::fromCorners(CameraModel::lensPreset(3, 10), corners, 1920, 1080, &truth);
        constexpr int kAutoMarks = 20;
        Point2D32f marks[kMaxMarks];
        InitialCalibration(1920, 1080, true, marks);
        out.window.assign(marks, marks + kAutoMarks);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 0.3);
        for (const cv::Point2d& w : out.window) {
            cv::Point2d c;
            out.valid = out.valid && truth.windowToCamera(w, &c);
            out.camera.push_back(c + cv::Point2d(noise(rng), noise(rng)));
        }
        for (int i = 0; i < 9; ++i)
            out.projection[i] = i < 8 ? truth.params()[i] * (i < 6 ? 1.01 : 1.0) : 1.0;
        return out;
    }();
    return p;
}

void BM_calcCalibrationParameter(benchmark::State& state)
{
    const Pairs& p = pairs();
    if (!p.valid) {
        state.SkipWithError("the ground-truth pairs could not be built");
        return;
    }
    g_val.eLensType = 3;
    g_val.nFwVersion = 10;
    double params[kCalibParamCount];
    int iterations = 0;
    double error = 0.0;
    for (auto _ : state) {
        calcCalibrationParameter(true, nullptr, p.projection, static_cast<int>(p.camera.size()), p.camera.data(),
                                 p.window.data(), params, &iterations, &error);
        benchmark::DoNotOptimize(params);
    }
    state.counters["iterations"] = iterations;
    state.counters["error"] = error;
}

BENCHMARK(BM_calcCalibrationParameter)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Prints the median on one line next to its budget.
void printFigures(const bench::MedianReport& medians)
{
    if (!medians.has("BM_calcCalibrationParameter"))
        return;
    const double ms = medians.time("BM_calcCalibrationParameter");
    std::printf("calcCalibrationParameter (6 variants, 20 pairs): median %.3f ms, budget %.0f ms "
                "(2000 ms per variant), ratio %.6f\n",
                ms, kSixVariantBudgetMs, ms / kSixVariantBudgetMs);
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::runWithMedianReport(argc, argv, printFigures);
}
