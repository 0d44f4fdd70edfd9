// The older link against the simulated older module: one whole 921,600-byte result image from
// its request to sigACNewFrame, next to one memcpy of the same bytes (the floor); and one command
// written twice, 10 ms apart, next to one write of the same report through the HID seam.
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OlderProtocol.h"
#include "bench/CopyFloor.h"
#include "bench/MedianReport.h"
#include "setup-older/link/CamDevCtrl.h"
#include "simulator/SimulatedBackend.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

using namespace simulator;

// Longest wait for one capture or answer before the run is given up, in ms.
constexpr int kWaitLimitMs = 10000;

// The older link and the module it talks to, opened once, the result images prepared.
struct Rig {
    std::shared_ptr<SimulatedModule> module;
    std::unique_ptr<CamDevCtrl> link;
    std::mutex mutex;  // guards captures and steps
    std::condition_variable changed;
    long captures = 0;
    long steps = 0;

    Rig()
    {
        auto backend = std::make_shared<SimulatedBackend>();
        module = std::make_shared<SimulatedModule>(ModuleGeneration::Older, "bench");
        backend->addModule(module);
        t3hid::setBackend(backend);
        link = std::make_unique<CamDevCtrl>();
        // Counted on the receive task itself: no event loop between the link and the clock.
        const auto count = [this](long& counter) {
            std::lock_guard<std::mutex> lock(mutex);
            ++counter;
            changed.notify_all();
        };
        QObject::connect(link.get(), &CamDevCtrl::sigACNewFrame, link.get(),
                         [this, count](unsigned char*, int) { count(captures); }, Qt::DirectConnection);
        QObject::connect(link.get(), &CamDevCtrl::sigACNextStep, link.get(), [this, count] { count(steps); },
                         Qt::DirectConnection);
        link->readDevHandle();
        step([&] { link->send_ac_black_start(RESOLUTION_WXGA); });
        step([&] { link->send_ac_white_start(); });
        step([&] { link->send_ac_pattern_start(); });
        step([&] { link->send_ac_result_generate(); });
    }
    ~Rig()
    {
        link.reset();
        t3hid::setBackend(nullptr);
    }
    // Sends what send() sends and waits for the module's next step report.
    template <typename Send>
    bool step(Send send)
    {
        return waitFor(steps, send);
    }
    bool captureOnce()
    {
        return waitFor(captures, [&] { link->send_ac_sendimg(OlderProtocol::kImageKindPattern); });
    }

private:
    template <typename Send>
    bool waitFor(long& counter, Send send)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const long before = counter;
        lock.unlock();
        send();
        lock.lock();
        return changed.wait_for(lock, std::chrono::milliseconds(kWaitLimitMs), [&] { return counter > before; });
    }
};

Rig* g_rig = nullptr;

void BM_OlderCaptureThroughLink(benchmark::State& state)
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

// One keep-alive through the link: both copies and the 10 ms between them.
void BM_DoubledCommand(benchmark::State& state)
{
    for (auto _ : state)
        g_rig->link->request_setup_alive();
}

// One write of the same report through the HID seam, on a connection of its own; a bounded count,
// as the module records every report it receives.
void BM_SingleWrite(benchmark::State& state)
{
    t3hid::hid_device* device = t3hid::hid_open(ModuleProtocol::kVendorId, ModuleProtocol::kOlderProductId, nullptr);
    if (device == nullptr) {
        state.SkipWithError("module not found");
        return;
    }
    unsigned char report[ModuleProtocol::kWriteSize];
    ModuleProtocol::buildCommandReport(CMD_SETUP_ALIVE, nullptr, 0, report);
    for (auto _ : state)
        benchmark::DoNotOptimize(t3hid::hid_write(device, report, sizeof report));
    t3hid::hid_close(device);
}

BENCHMARK(BM_OlderCaptureThroughLink)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DoubledCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SingleWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2000)->Repetitions(5)->ReportAggregatesOnly(true);

// Prints each figure next to its floor and their ratio, one line each.
void printFigures(const bench::MedianReport& medians)
{
    const double capture = medians.time("BM_OlderCaptureThroughLink");
    const double floor = medians.time("BM_CopyFloor");
    std::printf("older capture 921600 bytes through the link: median %.3f ms, one memcpy %.4f ms (floor), ratio %.0f\n",
                capture, floor, bench::ratio(capture, floor));
    const double doubled = medians.time("BM_DoubledCommand");
    const double single = medians.time("BM_SingleWrite");
    std::printf("older command written twice: median %.3f ms, one write %.4f ms (floor), ratio %.0f\n", doubled,
                single, bench::ratio(doubled, single));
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
