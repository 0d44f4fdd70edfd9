// Speed of the simulated module's camera: one 1280 x 720 capture and one 640 x 360 live frame of
// a 1280 x 800 window through the default model, against the floor of a plain bilinear cv::remap
// of the same size (the sampling alone, without light, blur, noise or binning).
#include "bench/MedianReport.h"
#include "simulator/CameraModel.h"
#include "simulator/ModuleCamera.h"

#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using simulator::CameraModel;
using simulator::ModuleCamera;

const cv::Mat& scene()
{
    static const cv::Mat s = [] {
        cv::Mat m(800, 1280, CV_8UC1);
        cv::randu(m, 0, 256);
        return m;
    }();
    return s;
}

void BM_PlainRemap(benchmark::State& state)
{
    const CameraModel model = CameraModel::standard(1280, 800);
    cv::Mat mapX(720, 1280, CV_32FC1), mapY(720, 1280, CV_32FC1), out;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            const cv::Point2d w = model.cameraToWindow(cv::Point2d(x, y));
            mapX.at<float>(y, x) = float(w.x);
            mapY.at<float>(y, x) = float(w.y);
        }
    for (auto _ : state) {
        cv::remap(scene(), out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_Capture(benchmark::State& state)
{
    ModuleCamera camera;
    cv::Mat out;
    camera.render(scene(), ModuleCamera::kNeutralGain, out);  // tables built outside the timing
    for (auto _ : state) {
        camera.render(scene(), ModuleCamera::kNeutralGain, out);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_LiveFrame(benchmark::State& state)
{
    ModuleCamera camera;
    cv::Mat out;
    camera.renderLive(scene(), ModuleCamera::kNeutralGain, ModuleCamera::kBinAverage, out);
    for (auto _ : state) {
        camera.renderLive(scene(), ModuleCamera::kNeutralGain, ModuleCamera::kBinAverage, out);
        benchmark::DoNotOptimize(out.data);
    }
}

BENCHMARK(BM_PlainRemap)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Capture)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LiveFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Prints each median on one line with its ratio to the plain remap's median.
void printFigures(const bench::MedianReport& medians)
{
    const double floor = medians.time("BM_PlainRemap");
    const char* names[][2] = {{"BM_Capture", "capture 1280x720"}, {"BM_LiveFrame", "live frame 640x360 (2x2 mean)"}};
    for (const auto& name : names) {
        const double ms = medians.time(name[0]);
        std::printf("ModuleCamera %s: median %.3f ms, plain cv::remap 1280x720 %.3f ms (floor), ratio %.2f\n", name[1],
                    ms, floor, bench::ratio(ms, floor));
    }
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithMedianReport(argc, argv, printFigures);
}
