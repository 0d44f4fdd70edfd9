// One whole auto calibration through the controller, the module link and the simulated module,
// whose camera looks at the screen with the calibration window on it: wall time from
// StartAutoCalibration to the module's answer to the parameters (RES_AC_READY_END), split into
// the window's paints, the sequence's fixed waits, the exposures, the capture transfers, the
// engine and the module's answer. Read from the module's log of the commands it received and
// from the link's signals as its receive task emits them, so nothing is added to the controller.
//
// The floor is the simulated module's own part: three exposures and three capture transfers as
// the module and the link take them with the controller idle, and the sequence's fixed waits
// (200 ms after the image-orientation command, 100 ms before the pattern capture). The engine's
// speed is the engine's benchmark (auto_calibration_bench); here it is one figure of the split.
#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "bench/MedianReport.h"
#include "bench/QtPlatform.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ScreenSceneSource.h"
#include "tests/control/ControllerRig.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace simulator;
using namespace ModuleProtocol;
using Clock = std::chrono::steady_clock;

// Longest wait for any one stage before a run is given up, in ms.
constexpr int kStageLimitMs = 30000;
// The sequence's fixed waits, ms.
constexpr double kFixedWaitsMs = 200.0 + 100.0;

// Runs the GUI thread's events without pause until done() holds (the module's screen grabs need
// the GUI thread; a pause would add to what is timed). False after limitMs.
bool pollUntil(const std::function<bool()>& done, int limitMs = kStageLimitMs)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// When the link's receive task emitted its calibration signals. Any thread.
class LinkSignals {
public:
    explicit LinkSignals(CamDevCtrl* link)
    {
        // Direct: timed on the receive task, before the queue to the GUI thread.
        QObject::connect(
            link, &CamDevCtrl::sigACNextStep, link, [this] { add(m_steps); }, Qt::DirectConnection);
        QObject::connect(
            link, &CamDevCtrl::sigACNewFrame, link, [this](unsigned char*, int) { add(m_captures); },
            Qt::DirectConnection);
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.clear();
        m_captures.clear();
    }
    std::vector<Clock::time_point> steps() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_steps;
    }
    std::vector<Clock::time_point> captures() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_captures;
    }

private:
    void add(std::vector<Clock::time_point>& to)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        to.push_back(Clock::now());
    }

    mutable std::mutex m_mutex;  // guards m_steps and m_captures
    std::vector<Clock::time_point> m_steps;
    std::vector<Clock::time_point> m_captures;
};

// The controller on a module whose camera sees the screen, connected once for all benchmarks.
struct Rig {
    std::shared_ptr<ModuleCamera> camera = std::make_shared<ModuleCamera>();
    controltest::ControllerRig rig{{}, camera};
    std::unique_ptr<LinkSignals> linkSignals;
    bool connected = false;

    Rig()
    {
        camera->setSceneSource(std::make_shared<ScreenSceneSource>());
        connected = rig.connect();
        linkSignals = std::make_unique<LinkSignals>(rig.controller().moduleLink());
        rig.controller().calibDlg->lens = LENS_3;
    }
    SimulatedModule& module() { return rig.module(); }
    T3MainCtrl& controller() { return rig.controller(); }
    // When the module received the first command of this code; with a kind, the first capture
    // request of that kind and block. False when it received none.
    bool received(std::uint32_t code, Clock::time_point* at, int kind = -1, int block = 0)
    {
        for (const ReceivedCommand& c : module().receivedCommands(code)) {
            if (kind < 0 || (c.payload.size() >= 2 && c.payload[0] == kind && c.payload[1] == block)) {
                *at = c.at;
                return true;
            }
        }
        return false;
    }
};

Rig* g_rig = nullptr;

// One run's split, ms.
struct Split {
    double total = 0, paints = 0, waits = 0, exposures = 0, transfers = 0, engine = 0, answer = 0;
    // The rest: signals queued to the GUI thread, the copies of the captures, the commands.
    double other() const { return total - paints - waits - exposures - transfers - engine - answer; }
};

bool measureRun(Split* out)
{
    Rig& r = *g_rig;
    r.module().clearReceivedCommands();
    r.linkSignals->clear();
    const Clock::time_point start = Clock::now();
    r.controller().StartAutoCalibration();
    if (!pollUntil([&] { return r.linkSignals->steps().size() >= 4; }))
        return false;
    const std::vector<Clock::time_point> steps = r.linkSignals->steps();        // 3 exposure ends, the answer
    const std::vector<Clock::time_point> captures = r.linkSignals->captures();  // black, white, pattern
    Clock::time_point reverse, exposure[3], request[3], parameters;
    const std::uint32_t exposureCodes[3] = {CMD_AC_BLACK_START, CMD_AC_WHITE_START, CMD_AC_PATTERN_START};
    bool complete = captures.size() == 3 && r.received(CMD_SET_IMAGE_REVERSE, &reverse)
                    && r.received(CMD_SET_CALIB_PARAMETER, &parameters);
    for (int i = 0; i < 3 && complete; ++i) {
        complete = r.received(exposureCodes[i], &exposure[i])
                   && r.received(CMD_AC_SENDIMG, &request[i], kImageKindBlack + i, 0);
    }
    // Let the touch check end before the next run.
    controltest::spinUntil(
        [&] { return r.controller().calibrationStep() == T3MainCtrl::kIdle && !r.controller().calibDlg->isVisible(); },
        kStageLimitMs);
    if (!complete)
        return false;

    Split& s = *out;
    s.total = msBetween(start, steps[3]);
    // The black screen shown before the image-orientation command; white and pattern each
    // painted between an exposure's end and the request of its capture.
    s.paints = msBetween(start, reverse) + msBetween(steps[0], request[0]) + msBetween(steps[1], request[1]);
    s.waits = msBetween(reverse, exposure[0]) + msBetween(steps[2], request[2]);
    s.exposures = 0;
    s.transfers = 0;
    for (int i = 0; i < 3; ++i) {
        s.exposures += msBetween(exposure[i], steps[i]);
        s.transfers += msBetween(request[i], captures[i]);
    }
    s.engine = msBetween(captures[2], parameters);
    s.answer = msBetween(parameters, steps[3]);
    return true;
}

void BM_AutoCalibrationRun(benchmark::State& state)
{
    if (!g_rig->connected) {
        state.SkipWithError("the module did not connect");
        return;
    }
    for (auto _ : state) {
        Split s;
        if (!measureRun(&s)) {
            state.SkipWithError("the run did not complete");
            return;
        }
        state.SetIterationTime(s.total / 1000.0);
        state.counters["paints"] = s.paints;
        state.counters["waits"] = s.waits;
        state.counters["exposures"] = s.exposures;
        state.counters["transfers"] = s.transfers;
        state.counters["engine"] = s.engine;
        state.counters["answer"] = s.answer;
        state.counters["other"] = s.other();
    }
}

// One exposure as the module takes it with the controller idle: the command to its end report.
void BM_ModuleExposure(benchmark::State& state)
{
    Rig& r = *g_rig;
    CamDevCtrl& link = *r.controller().moduleLink();
    for (auto _ : state) {
        r.linkSignals->clear();
        link.send_ac_black_start(LENS_3, 12);
        if (!pollUntil([&] { return !r.linkSignals->steps().empty(); })) {
            state.SkipWithError("no exposure end");
            return;
        }
    }
}

// One capture transfer as the module and the link take it with the controller idle.
void BM_ModuleTransfer(benchmark::State& state)
{
    Rig& r = *g_rig;
    CamDevCtrl& link = *r.controller().moduleLink();
    for (auto _ : state) {
        r.linkSignals->clear();
        link.send_ac_sendimg(kImageKindBlack, 0);
        if (!pollUntil([&] { return !r.linkSignals->captures().empty(); })) {
            state.SkipWithError("no capture");
            return;
        }
    }
}

BENCHMARK(BM_AutoCalibrationRun)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ModuleExposure)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ModuleTransfer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void printFigures(const bench::MedianReport& m)
{
    const std::string run = "BM_AutoCalibrationRun";
    const double total = m.time(run);
    const double engine = m.counter(run, "engine");
    const double exposure = m.time("BM_ModuleExposure");
    const double transfer = m.time("BM_ModuleTransfer");
    const double floor = 3.0 * exposure + 3.0 * transfer + kFixedWaitsMs;
    std::printf("auto calibration, StartAutoCalibration to RES_AC_READY_END: median %.0f ms\n", total);
    std::printf("  window paints     %7.1f ms\n", m.counter(run, "paints"));
    std::printf("  fixed waits       %7.1f ms   (200 + 100 ms)\n", m.counter(run, "waits"));
    std::printf("  exposures         %7.1f ms   module alone 3 x %.1f ms, ratio %.2f\n", m.counter(run, "exposures"),
                exposure, bench::ratio(m.counter(run, "exposures"), 3.0 * exposure));
    std::printf("  capture transfers %7.1f ms   module and link alone 3 x %.1f ms, ratio %.2f\n",
                m.counter(run, "transfers"), transfer, bench::ratio(m.counter(run, "transfers"), 3.0 * transfer));
    std::printf("  engine            %7.1f ms   (its own floor: auto_calibration_bench)\n", engine);
    std::printf("  module's answer   %7.1f ms\n", m.counter(run, "answer"));
    std::printf("  the rest          %7.1f ms   (queued signals, capture copies, commands)\n", m.counter(run, "other"));
    std::printf("without the engine %.0f ms, floor (module's exposures and transfers, fixed waits) %.0f ms, "
                "ratio %.2f\n",
                total - engine, floor, bench::ratio(total - engine, floor));
}

}  // namespace

int main(int argc, char** argv)
{
    // A 1280 x 800 screen of Qt's offscreen platform unless the caller chose a platform (an X
    // server of its own size works as well).
    bench::defaultQtPlatform("offscreen:configfile=" SCREEN_CONFIG);
    QApplication app(argc, argv);
    Rig rig;
    g_rig = &rig;
    const int status = bench::runWithMedianReport(argc, argv, printFigures);
    g_rig = nullptr;
    return status;
}
