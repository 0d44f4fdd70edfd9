// Speed of the model fit: calcCalibrationParameter with its six start variants on 20 pairs of a
// 1920 x 1080 window seen through the lens-3 model (0.3 pixel of noise), against the budget of
// 2000 ms per variant (12 s for six).
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "bench/MedianReport.h"
#include "tests/engine/SyntheticFitPairs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr double kSixVariantBudgetMs = 6 * 2000.0;  // each variant's own wall-clock budget

struct Pairs {
    std::vector<cv::Point2d> camera, window;
    double projection[9];
};

const Pairs& pairs()
{
    static const Pairs p = [] {
        const synthetic::Radial lens3{617.2931, 351.1378, 1.330351e-06, -7.278473e-13, 9.205437e-18};
        const cv::Point2d corners[4] = {{250, 160}, {1030, 170}, {1010, 580}, {270, 570}};
        const synthetic::Model truth = synthetic::keystonedModel(lens3, 1920, 1080, corners);
        Pairs out;
        out.window = synthetic::autoGrid(1920, 1080, 105.0);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 0.3);
        for (const cv::Point2d& w : out.window)
            out.camera.push_back(truth.inverse(w) + cv::Point2d(noise(rng), noise(rng)));
        for (int i = 0; i < 9; ++i)
            out.projection[i] = truth.H.val[i] * (i < 6 ? 1.01 : 1.0);
        return out;
    }();
    return p;
}

void BM_calcCalibrationParameter(benchmark::State& state)
{
    const Pairs& p = pairs();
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
