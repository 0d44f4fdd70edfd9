// The controller's connection watch through the real module link against the simulated newer
// module: the rhythm of its passes, plugging and unplugging, a failing open, and stopping it.
// These tests take the watch's own time (about 40 s in all).
#include "tests/control/ControllerRig.h"

#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "tests/simulator/ObservedBackend.h"

#include <gtest/gtest.h>

using namespace simulator;
using controltest::ControllerRig;
using controltest::spinUntil;
using controltest::UiState;
using simtest::ObservedBackend;

namespace {

// Bounds on the watch's rhythm, in ms. A pass while absent waits 1 s and then reports, and five
// 1 s waits lie between two passes; the timers may run up to 5 % early, and the upper bounds
// leave room for a loaded machine and the opening's own 800 ms.
constexpr qint64 kFirstAbsentMinMs = 900;
constexpr qint64 kFirstAbsentMaxMs = 3000;
constexpr qint64 kAbsentPeriodMinMs = 5600;
constexpr qint64 kAbsentPeriodMaxMs = 8000;
constexpr qint64 kPlugToOpenMaxMs = 7500;
constexpr qint64 kUnplugToLossMaxMs = 8500;
// Time to watch for a repeated report while connected: longer than one period of passes.
constexpr int kQuietWatchMs = 6500;
// How long stopping the watch may take when it sits in one of its 1 s waits.
constexpr qint64 kWatchStopMaxMs = 1300;
// How long the link takes to close when it never opened the module: its 600 ms of settling.
constexpr qint64 kLinkCloseMaxMs = 700;

struct Bus {
    std::shared_ptr<SimulatedModule> module;
    std::shared_ptr<ObservedBackend> backend;
};

Bus busWithModule(bool plugged)
{
    auto bus = std::make_shared<SimulatedBackend>();
    auto module = std::make_shared<SimulatedModule>(ModuleGeneration::Newer, "watch");
    if (!plugged)
        module->unplug();
    bus->addModule(module);
    return {module, std::make_shared<ObservedBackend>(bus)};
}

// Waits until the rig has seen count UI states; false after the patience.
bool waitForStates(const ControllerRig& rig, size_t count, int ms = 15000)
{
    return spinUntil([&] { return rig.uiStates().size() >= count; }, ms);
}

}  // namespace

TEST(T3MainCtrlWatch, ReportsAbsenceEverySixSecondsAndOneConnectionPerPlugIn)
{
    Bus bus = busWithModule(false);
    ControllerRig rig(bus.backend, bus.module);
    T3MainCtrl& controller = rig.controller();
    const qint64 start = rig.elapsedMs();
    controller.CreateCheckCamConnectThread();

    ASSERT_TRUE(waitForStates(rig, 2));
    const std::vector<UiState> absent = rig.uiStates();
    EXPECT_FALSE(absent[0].enabled);
    EXPECT_FALSE(absent[1].enabled);
    EXPECT_GE(absent[0].atMs - start, kFirstAbsentMinMs);
    EXPECT_LE(absent[0].atMs - start, kFirstAbsentMaxMs);
    EXPECT_GE(absent[1].atMs - absent[0].atMs, kAbsentPeriodMinMs);
    EXPECT_LE(absent[1].atMs - absent[0].atMs, kAbsentPeriodMaxMs);

    bus.module->plug();
    const qint64 pluggedAt = rig.elapsedMs();
    ASSERT_TRUE(waitForStates(rig, 3));
    EXPECT_TRUE(rig.uiStates()[2].enabled);
    EXPECT_LE(rig.uiStates()[2].atMs - pluggedAt, kPlugToOpenMaxMs);
    EXPECT_TRUE(controller.isConnected());

    const int enumerations = bus.backend->enumerations;
    spinUntil([] { return false; }, kQuietWatchMs);
    EXPECT_GT(bus.backend->enumerations, enumerations) << "the watch kept polling";
    EXPECT_EQ(rig.uiStates().size(), 3u) << "no repeat while connected";
    EXPECT_TRUE(controller.moduleLink()->isReceiveTaskRunning());
    EXPECT_EQ(controller.currentDeviceType(), DEVICE_TYPE_1);

    bus.module->unplug();
    const qint64 unpluggedAt = rig.elapsedMs();
    ASSERT_TRUE(waitForStates(rig, 4));
    EXPECT_FALSE(rig.uiStates()[3].enabled);
    EXPECT_LE(rig.uiStates()[3].atMs - unpluggedAt, kUnplugToLossMaxMs);
    EXPECT_FALSE(controller.isConnected());
    EXPECT_FALSE(controller.moduleLink()->isReceiveTaskRunning()) << "the receive task was stopped";
    EXPECT_EQ(controller.currentDeviceType(), DEVICE_NONE);
}

TEST(T3MainCtrlWatch, AFailingOpenIsSilentAndRetriedOnTheNextPass)
{
    Bus bus = busWithModule(true);
    bus.backend->failingOpens = 1;  // the command interface of the first opening
    ControllerRig rig(bus.backend, bus.module);
    const qint64 start = rig.elapsedMs();
    rig.controller().CreateCheckCamConnectThread();

    ASSERT_TRUE(waitForStates(rig, 1));
    const UiState opened = rig.uiStates()[0];
    EXPECT_TRUE(opened.enabled) << "a failed open reports nothing";
    EXPECT_GE(opened.atMs - start, kAbsentPeriodMinMs - 1000) << "opened by the second pass";
    EXPECT_GE(bus.backend->opens, 3) << "one failed opening, then both interfaces";
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(rig.uiStates().size(), 1u);
}

TEST(T3MainCtrlWatch, StopsWithinOneWait)
{
    Bus bus = busWithModule(false);
    ControllerRig rig(bus.backend, bus.module);
    rig.controller().CreateCheckCamConnectThread();
    ASSERT_TRUE(waitForStates(rig, 1));  // the pass has ended: the watch sits in its first wait

    QElapsedTimer clock;
    clock.start();
    rig.deleteController();
    const qint64 deletion = clock.elapsed();
    // The watch ends after the wait it is in; the link then takes its own 600 ms to close.
    EXPECT_LE(deletion, kWatchStopMaxMs + kLinkCloseMaxMs) << deletion << " ms";
}
