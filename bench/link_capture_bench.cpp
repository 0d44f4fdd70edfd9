// Speed of one 921,600-byte calibration capture through the module link: from the request of
// block 0 to sigACNewFrame, with the simulated module answering every block and the link
// placing every report. The floor is copying the same bytes once with memcpy.
#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "bench/CopyFloor.h"
#include "bench/MedianReport.h"
#include "simulator/SimulatedBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace simulator;

// Longest wait for one capture before the run is given up, in ms.
constexpr int kCaptureLimitMs = 10000;

// The link and the module it talks to, opened once for all iterations.
struct Rig {
    std::shared_ptr<SimulatedModule> module;
    std::unique_ptr<CamDevCtrl> link;
    std::mutex mutex;  // guards captures
    std::condition_variable completed;
    long captures = 0;

    Rig()
    {
        auto backend = std::make_shared<SimulatedBackend>();
        module = std::make_shared<SimulatedModule>(ModuleGeneration::Newer, "bench");
        backend->addModule(module);
        t3hid::setBackend(backend);
        link = std::make_unique<CamDevCtrl>();
        // Counted on the receive task itself: no event loop between the link and the clock.
        QObject::connect(link.get(), &CamDevCtrl::sigACNewFrame, link.get(),
                         [this](unsigned char*, int) {
                             std::lock_guard<std::mutex> lock(mutex);
                             ++captures;
                             completed.notify_all();
                         },
                         Qt::DirectConnection);
        link->readDevHandle();
        link->send_ac_black_start(LENS_3, 12);
        QThread::msleep(4 * SimulatedModule::kExposureDelayMs);
    }
    ~Rig()
    {
        link.reset();
        t3hid::setBackend(nullptr);
    }
    bool captureOnce()
    {
        std::unique_lock<std::mutex> lock(mutex);
        const long before = captures;
        lock.unlock();
        link->send_ac_sendimg(ModuleProtocol::kImageKindBlack, 0);
        lock.lock();
        return completed.wait_for(lock, std::chrono::milliseconds(kCaptureLimitMs),
                                  [&] { return captures > before; });
    }
};

Rig* g_rig = nullptr;

void BM_CaptureThroughLink(benchmark::State& state)
{
    for (auto _ : state) {
        if (!g_rig->captureOnce()) {
            state.SkipWithError("capture did not complete");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ModuleProtocol::kCaptureBytes);
}

void BM_CopyFloor(benchmark::State& state)
{
    bench::copyCaptureOnce(state);
}

BENCHMARK(BM_CaptureThroughLink)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Prints the capture's median next to the floor's and their ratio, on one line.
void printFigures(const bench::MedianReport& medians)
{
    const double capture = medians.time("BM_CaptureThroughLink");
    const double floor = medians.time("BM_CopyFloor");
    std::printf("capture 921600 bytes through the link: median %.3f ms, one memcpy %.4f ms (floor), ratio %.0f\n",
                capture, floor, bench::ratio(capture, floor));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the link's waits run nested event loops
    Rig rig;
    g_rig = &rig;
    const int status = bench::runWithMedianReport(argc, argv, printFigures);
    g_rig = nullptr;
    return status;
}
