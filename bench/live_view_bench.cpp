// Speed of the live view. Frames per second through the controller's relay (one frame request
// outstanding at a time) from the simulated module, against the rate at which the module's camera
// produces them: the floor of that design, whatever the transfer and the host add. And the host's
// own cost per frame, relay, conversion and pixmap, against one memcpy of the 230,400-byte frame.
#include "T3SetupCtrl/control/AlignmentDlg.h"
#include "T3SetupCtrl/control/LiveFrameRelay.h"
#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "bench/MedianReport.h"
#include "bench/QtPlatform.h"
#include "simulator/ImageSceneSource.h"
#include "simulator/ModuleCamera.h"
#include "tests/control/ControllerRig.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace simulator;
using ModuleProtocol::kLiveFrameBytes;

// Longest wait for one live frame before the run is given up, in ms.
constexpr int kFrameLimitMs = 10000;

// The camera of the simulated module, looking at a fixed random window picture.
std::shared_ptr<ModuleCamera> benchCamera()
{
    cv::Mat scene(800, 1280, CV_8UC1);
    cv::randu(scene, 0, 256);
    auto camera = std::make_shared<ModuleCamera>();
    camera->setSceneSource(std::make_shared<ImageSceneSource>(scene));
    return camera;
}

void BM_ModuleProducesFrame(benchmark::State& state)
{
    std::shared_ptr<ModuleCamera> camera = benchCamera();
    const CameraSettings settings;
    camera->liveFrame(settings);  // tables built outside the timing
    for (auto _ : state) {
        cv::Mat frame = camera->liveFrame(settings);
        benchmark::DoNotOptimize(frame.data);
    }
}

void BM_FramesThroughRelay(benchmark::State& state)
{
    controltest::ControllerRig rig({}, benchCamera());
    if (!rig.connect()) {
        state.SkipWithError("the module did not connect");
        return;
    }
    long frames = 0;
    QObject receiver;
    QObject::connect(&rig.controller(), &T3MainCtrl::sigUpdateAlignImage, &receiver, [&](QImage) { ++frames; });
    rig.controller().StartSendFrame();
    if (!controltest::spinUntil([&] { return frames > 0; }, kFrameLimitMs)) {
        state.SkipWithError("no live frame");
        return;
    }
    for (auto _ : state) {
        const long before = frames;
        if (!controltest::spinUntil([&] { return frames > before; }, kFrameLimitMs)) {
            state.SkipWithError("the live view stalled");
            break;
        }
    }
    rig.controller().StopSendFrame();
}

// The relay of one frame with nothing asked for next, shown by an open alignment view.
void BM_HostCostPerFrame(benchmark::State& state)
{
    controltest::ControllerRig rig;  // the module stays closed: nothing is requested
    AlignmentDlg view;
    QObject::connect(&rig.controller(), &T3MainCtrl::sigUpdateAlignImage, &view, &AlignmentDlg::updateAlignmentImage);
    view.imageDisplay(true);
    view.show();
    std::vector<unsigned char> frame(kLiveFrameBytes);
    cv::randu(cv::Mat(1, kLiveFrameBytes, CV_8UC1, frame.data()), 0, 256);
    CamDevCtrl::stopSendFrame = 1;
    for (auto _ : state)
        rig.controller().slotNewFrameReceived(frame.data(), kLiveFrameBytes);
    view.imageDisplay(false);
}

void BM_Conversion(benchmark::State& state)
{
    std::vector<unsigned char> frame(kLiveFrameBytes, 0x5A);
    QImage image;
    for (auto _ : state) {
        ConvertToQHalfMonoImage(frame.data(), image);
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
}

void BM_CopyFloor(benchmark::State& state)
{
    std::vector<unsigned char> from(kLiveFrameBytes, 0x5A);
    std::vector<unsigned char> to(kLiveFrameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_ModuleProducesFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FramesThroughRelay)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(60)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HostCostPerFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Conversion)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Prints the frame rates and the host's cost next to their floors, one line each.
void printFigures(const bench::MedianReport& medians)
{
    const double produce = medians.time("BM_ModuleProducesFrame");
    const double relay = medians.time("BM_FramesThroughRelay");
    const double fps = relay > 0.0 ? 1000.0 / relay : 0.0;
    const double floorFps = produce > 0.0 ? 1000.0 / produce : 0.0;
    std::printf("live view: %.1f frames/s through the relay, the module's camera produces %.1f frames/s (floor), "
                "ratio %.2f\n",
                fps, floorFps, bench::ratio(fps, floorFps));
    const double host = medians.time("BM_HostCostPerFrame");
    const double convert = medians.time("BM_Conversion");
    const double copy = medians.time("BM_CopyFloor");
    std::printf("host cost per frame: relay, conversion and pixmap %.1f us (conversion %.1f us), "
                "one memcpy of 230400 bytes %.1f us (floor), ratio %.1f\n",
                host, convert, copy, bench::ratio(host, copy));
}

}  // namespace

int main(int argc, char** argv)
{
    bench::defaultQtPlatform();
    QApplication app(argc, argv);  // the view, and the link's waits in nested event loops
    return bench::runWithMedianReport(argc, argv, printFigures);
}
