// Orlim3Setup's connection watch and keep-alive through the real older link against the simulated
// older module: the enabled state on every pass while the module is open, the keep-alive every
// 3 s, a failing open that stays disabled and is retried, and the loss of the module. These tests
// take the watch's own time (about 30 s in all).
#include "tests/older-control/OlderControllerRig.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "setup-older/link/CamDevCtrl.h"
#include "tests/simulator/ObservedBackend.h"

#include <gtest/gtest.h>

using namespace simulator;
using oldertest::OlderControllerRig;
using oldertest::olderSettings;
using oldertest::spinUntil;
using oldertest::UiState;
using simtest::ObservedBackend;

namespace {

// Bounds on the rhythms, in ms: five 1 s waits lie between two passes, the keep-alive timer runs
// every 3 s; timers may run a little early, and the upper bounds leave room for a loaded machine.
constexpr qint64 kPassPeriodMinMs = 4750;
constexpr qint64 kPassPeriodMaxMs = 7000;
constexpr qint64 kKeepAliveMinMs = 2850;
constexpr qint64 kKeepAliveMaxMs = 3600;
// Longer than two periods of passes and three of the keep-alive.
constexpr int kWatchMs = 11500;

struct Bus {
    std::shared_ptr<SimulatedModule> module;
    std::shared_ptr<ObservedBackend> backend;
};

Bus busWithOlderModule()
{
    auto bus = std::make_shared<SimulatedBackend>();
    auto module = std::make_shared<SimulatedModule>(ModuleGeneration::Older, "older-watch", olderSettings(30, 7));
    bus->addModule(module);
    return {module, std::make_shared<ObservedBackend>(bus)};
}

// The times of the keep-alives the module received (first copies), ms on the module's clock.
std::vector<qint64> keepAliveTimes(const SimulatedModule& module)
{
    std::vector<qint64> times;
    for (const ReceivedCommand& command : module.receivedCommands(CMD_SETUP_ALIVE)) {
        if (!command.copy)
            times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(command.at.time_since_epoch()).count());
    }
    return times;
}

}  // namespace

TEST(OlderT3MainCtrlWatch, WhileConnectedEveryPassEnablesAndTheKeepAliveGoesEveryThreeSeconds)
{
    Bus bus = busWithOlderModule();
    OlderControllerRig rig(bus.backend, bus.module);
    ASSERT_TRUE(rig.connect());
    spinUntil([] { return false; }, kWatchMs);

    const std::vector<UiState> states = rig.uiStates();
    ASSERT_GE(states.size(), 3u);
    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(states[i].enabled);
        if (i > 0) {
            EXPECT_GE(states[i].atMs - states[i - 1].atMs, kPassPeriodMinMs);
            EXPECT_LE(states[i].atMs - states[i - 1].atMs, kPassPeriodMaxMs);
        }
    }
    const std::vector<qint64> alives = keepAliveTimes(*bus.module);
    ASSERT_GE(alives.size(), 3u);
    for (size_t i = 1; i < alives.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(alives[i] - alives[i - 1], kKeepAliveMinMs);
        EXPECT_LE(alives[i] - alives[i - 1], kKeepAliveMaxMs);
    }
    EXPECT_EQ(bus.module->state().setupAlives, static_cast<int>(alives.size()));

    // Unplugged: the pass reports the loss and forgets the firmware.
    ASSERT_EQ(rig.controller().currentDeviceSubType(), 2);
    bus.module->unplug();
    ASSERT_TRUE(spinUntil([&] { return !rig.uiStates().back().enabled; }));
    EXPECT_FALSE(rig.controller().isConnected());
    EXPECT_EQ(rig.controller().currentDeviceType(), DEVICE_NONE);
    EXPECT_EQ(rig.controller().currentDeviceSubType(), 0);
    EXPECT_FALSE(rig.controller().moduleLink()->isReceiveTaskRunning());
}

TEST(OlderT3MainCtrlWatch, AFailingOpenStaysDisconnectedAndIsRetriedOnTheNextPass)
{
    Bus bus = busWithOlderModule();
    bus.backend->failingOpens = 1;  // the first interface of the first opening
    OlderControllerRig rig(bus.backend, bus.module);
    rig.controller().CreateCheckCamConnectThread();
    ASSERT_TRUE(spinUntil([&] { return bus.backend->opens >= 1; }));
    const qint64 failedAt = rig.elapsedMs();
    // Until the next pass: nothing enabled, not connected, nothing sent.
    spinUntil([&] { return !rig.uiStates().empty(); }, 4000);
    EXPECT_TRUE(rig.uiStates().empty()) << "a failed open enables nothing";
    EXPECT_FALSE(rig.controller().isConnected());
    EXPECT_TRUE(bus.module->receivedCommands().empty());

    ASSERT_TRUE(spinUntil([&] { return !rig.uiStates().empty(); }));
    EXPECT_TRUE(rig.uiStates()[0].enabled);
    EXPECT_GE(rig.uiStates()[0].atMs - failedAt, kPassPeriodMinMs);
    EXPECT_TRUE(rig.controller().isConnected());
    EXPECT_GE(bus.backend->opens, 3) << "one failed opening, then both interfaces";
    ASSERT_TRUE(spinUntil([&] { return rig.controller().currentDeviceType() == DEVICE_TYPE_2; }));
}
