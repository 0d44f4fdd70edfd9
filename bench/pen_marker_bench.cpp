// Speed of the simulated pen's marker search on a 1920 x 1080 manual-mark screen, against its
// budget: the pen looks every 40 ms, and each look must leave time for the screen grab.
#include "bench/MedianReport.h"
#include "simulator/PenMarkerFinder.h"
#include "simulator/SimulatedPen.h"

#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using simulator::PenMarkerFinder;

// Black with the marker's rings at (700, 400) and a band of white lettering-like noise.
const cv::Mat& screen()
{
    static const cv::Mat s = [] {
        PenMarkerFinder finder;
        cv::Mat m = cv::Mat::zeros(1080, 1920, CV_8UC1);
        finder.rings().copyTo(m(cv::Rect(700 - 56, 400 - 56, 113, 113)));
        cv::Mat text(100, 900, CV_8UC1);
        cv::randu(text, 0, 2);
        text *= 255;
        text.copyTo(m(cv::Rect(510, 540, 900, 100)));
        return m;
    }();
    return s;
}

void BM_Find(benchmark::State& state)
{
    PenMarkerFinder finder;
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.find(screen()).centre);
}

BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void printFigures(const bench::MedianReport& medians)
{
    const double ms = medians.time("BM_Find");
    const double budget = simulator::SimulatedPen::kLookIntervalMs;
    std::printf("PenMarkerFinder 1920x1080: median %.3f ms, look interval %.0f ms (budget), ratio %.2f\n", ms, budget,
                bench::ratio(ms, budget));
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::runWithMedianReport(argc, argv, printFigures);
}
