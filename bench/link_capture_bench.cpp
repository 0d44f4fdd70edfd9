// Speed of one 921,600-byte calibration capture through the module link: from the request of
// block 0 to sigACNewFrame, with the simulated module answering every block and the link
// placing every report. The floor is copying the same bytes once with memcpy.
#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "simulator/SimulatedBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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
    std::vector<unsigned char> from(ModuleProtocol::kCaptureBytes, 0x5A);
    std::vector<unsigned char> to(ModuleProtocol::kCaptureBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ModuleProtocol::kCaptureBytes);
}

BENCHMARK(BM_CaptureThroughLink)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Prints the capture's median next to the floor's and their ratio, on one line.
class FloorReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                m_medianMs[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double capture = m_medianMs["BM_CaptureThroughLink"];
        const double floor = m_medianMs["BM_CopyFloor"];
        std::printf("capture 921600 bytes through the link: median %.3f ms, one memcpy %.4f ms (floor), ratio %.0f\n",
                    capture, floor, floor > 0.0 ? capture / floor : 0.0);
    }

private:
    std::map<std::string, double> m_medianMs;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the link's waits run nested event loops
    benchmark::Initialize(&argc, argv);
    Rig rig;
    g_rig = &rig;
    FloorReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_rig = nullptr;
    return 0;
}
