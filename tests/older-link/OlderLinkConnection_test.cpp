// The older link's connection and command side against the simulated older module: the opening
// and its waits, every command written twice and acted on once, both modules plugged in, and
// unplugging while connected.
#include "tests/older-link/OlderLinkHarness.h"

#include "simulator/DoubledReports.h"

#include <QElapsedTimer>

#include <vector>

using namespace simulator;
using namespace ModuleProtocol;
using linktest::codesOf;
using linktest::kMaxOpeningGapMs;
using linktest::kMinOpeningGapMs;
using linktest::LinkSignals;
using linktest::spinUntil;

namespace {

// Gap between a report and its copy: the link waits 10 ms; the module takes a copy only within
// its copy window.
constexpr double kMinCopyGapMs = 9.0;
// Time from the last opening command to the end of the opening, which waits no more after it.
// ThreadSanitizer slows the opening's own steps several times; the other builds check the bound.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OLDER_LINK_TEST_UNDER_TSAN 1
#endif
#endif
#ifdef OLDER_LINK_TEST_UNDER_TSAN
constexpr qint64 kMaxOpeningTailMs = 600;
#else
constexpr qint64 kMaxOpeningTailMs = 150;
#endif

// Every received report is followed by its copy: the same code and payload, marked as the copy,
// 10 ms later.
void expectEveryReportTwice(const std::vector<ReceivedCommand>& received)
{
    ASSERT_EQ(received.size() % 2, 0u);
    for (size_t i = 0; i + 1 < received.size(); i += 2) {
        SCOPED_TRACE(testing::Message() << "report " << i / 2 << " code " << std::hex << received[i].code);
        EXPECT_FALSE(received[i].copy);
        EXPECT_TRUE(received[i + 1].copy);
        EXPECT_EQ(received[i + 1].code, received[i].code);
        EXPECT_EQ(received[i + 1].payload, received[i].payload);
        const double gap = linktest::millisecondsBetween(received[i], received[i + 1]);
        EXPECT_GE(gap, kMinCopyGapMs);
        EXPECT_LE(gap, double(DoubledReports::kCopyWindow.count()));
    }
}

class OlderLinkConnection : public linktest::OlderLinkFixture {
protected:
    ModuleSettings moduleSettings() const override
    {
        ModuleSettings settings;
        settings.firmwareMajor = 40;
        settings.firmwareMinor = 5;
        settings.options = {1, 0, 1, 0};
        return settings;
    }
};

} // namespace

TEST_F(OlderLinkConnection, OpeningSendsThreeCommands200MsApartAndNoEepromRequest)
{
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(openLikeTheWatch());
    const auto openedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::options) == 1 && guiDeliveries() == 2; }));

    const std::vector<ReceivedCommand> all = m_module->receivedCommands();
    expectEveryReportTwice(all);
    const std::vector<ReceivedCommand> commands = linktest::actedOn(all);
    ASSERT_EQ(codesOf(commands), (std::vector<std::uint32_t>{CMD_STOP_TRACKING, CMD_SENDVERSION, CMD_SEND_OPTION}));
    for (size_t i = 1; i < commands.size(); ++i) {
        const double gap = linktest::millisecondsBetween(commands[i - 1], commands[i]);
        EXPECT_GE(gap, kMinOpeningGapMs) << "before command " << i;
        EXPECT_LE(gap, kMaxOpeningGapMs) << "before command " << i;
    }
    EXPECT_GE(clock.elapsed(), qint64(3 * kMinOpeningGapMs)) << "a wait before the first command too";
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(openedAt - all.back().at).count(),
              kMaxOpeningTailMs)
        << "no wait after the last command";
    EXPECT_TRUE(allDeliveredOnGuiThread());
    EXPECT_EQ(received(&LinkSignals::version), "40.05");
    EXPECT_EQ(received(&LinkSignals::optionBytes), (std::vector<int>{1, 0, 1}));
    EXPECT_FALSE(m_module->state().trackingRunning);
}

TEST_F(OlderLinkConnection, EveryCommandReachesTheModuleTwiceAndIsActedOnOnce)
{
    ASSERT_TRUE(openLikeTheWatch());
    ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::versions) == 1; }));
    m_module->clearReceivedCommands();

    m_link->request_setup_alive();
    m_link->request_setup_alive();  // two keep-alives in a row are two commands
    m_link->request_sendversion();
    m_link->request_set_finger_touch_mode(1);
    m_link->send_ac_black_start(RESOLUTION_WXGA);
    m_link->camera_iic_write(0x3508, 0x03);
    ASSERT_TRUE(m_module->waitUntilHandled(std::chrono::milliseconds(linktest::kPatienceMs)));
    ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::nextSteps) == 1 && received(&LinkSignals::versions) == 2; }));
    spinUntil([] { return false; }, 4 * SimulatedModule::kExposureDelayMs);  // no second answer follows

    const std::vector<ReceivedCommand> all = m_module->receivedCommands();
    expectEveryReportTwice(all);
    EXPECT_EQ(codesOf(linktest::actedOn(all)),
              (std::vector<std::uint32_t>{CMD_SETUP_ALIVE, CMD_SETUP_ALIVE, CMD_SENDVERSION, CMD_SET_FINGER_TOUCH_MODE,
                                          CMD_AC_BLACK_START, CMD_IIC_WR}));
    const ModuleState state = m_module->state();
    EXPECT_EQ(state.setupAlives, 2);
    EXPECT_EQ(state.touchMode, 1);
    EXPECT_EQ(state.older.resolution, RESOLUTION_WXGA);
    EXPECT_EQ(state.registers.at(0x3508), 0x03);
    EXPECT_EQ(received(&LinkSignals::versions), 2) << "one version answer";
    EXPECT_EQ(received(&LinkSignals::nextSteps), 1) << "one black exposure";
}

TEST_F(OlderLinkConnection, WithBothModulesPluggedInItOpensOnlyTheOlder)
{
    const auto [backend, newer, older] = linktest::installBothModules();
    ASSERT_TRUE(older && newer);

    EXPECT_TRUE(m_link->GetNumCamera(false));
    ASSERT_TRUE(openLikeTheWatch());
    ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::options) == 1; }));
    EXPECT_EQ(codesOf(linktest::actedOn(older->receivedCommands())),
              (std::vector<std::uint32_t>{CMD_STOP_TRACKING, CMD_SENDVERSION, CMD_SEND_OPTION}));
    EXPECT_TRUE(newer->receivedCommands().empty());
    EXPECT_TRUE(newer->state().trackingRunning);

    m_link.reset();
    EXPECT_EQ(older->receivedCommands().back().code, CMD_START_TRACKING);
    EXPECT_TRUE(newer->receivedCommands().empty());
}

TEST_F(OlderLinkConnection, UnpluggingWhileConnectedLosesTheModuleUntilTheNextOpening)
{
    ASSERT_TRUE(openLikeTheWatch());
    m_link->request_sendversion();  // an answer in flight when the module goes
    m_module->unplug();
    m_link->request_setup_alive();  // dropped by the vanished device
    EXPECT_TRUE(m_link->moduleLost());
    EXPECT_TRUE(spinUntil([&] { return !m_link->isReceiveTaskRunning(); })) << "the task ends at its failed read";
    EXPECT_FALSE(m_link->GetNumCamera(false));
    EXPECT_FALSE(openLikeTheWatch());
    m_link->DeleteThread();
    EXPECT_FALSE(m_link->isReceiveTaskRunning());

    m_module->plug();
    ASSERT_TRUE(m_link->GetNumCamera(false));
    const int before = received(&LinkSignals::options);
    ASSERT_TRUE(openLikeTheWatch());
    EXPECT_FALSE(m_link->moduleLost());
    EXPECT_TRUE(spinUntil([&] { return received(&LinkSignals::options) > before; }));
}
