// The module link's connection side against the simulated module: presence, the opening
// exchange and its signals, reopening, closing, and unplugging while connected.
#include "LinkHarness.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <vector>

using namespace simulator;
using namespace ModuleProtocol;
using linktest::codesOf;
using linktest::kMaxOpeningGapMs;
using linktest::kMinOpeningGapMs;
using linktest::LinkSignals;
using linktest::spinUntil;

namespace {

// The order matters: the tests compare it element by element with what the module received.
const std::vector<std::uint32_t> kOpeningCommands = {CMD_STOP_TRACKING, CMD_SENDVERSION, CMD_SEND_OPTION,
                                                     CMD_GET_EEPROM};

class LinkConnection : public linktest::LinkFixture {
protected:
    // The tests call this again for their expected values, so it must return the same settings on
    // each call.
    ModuleSettings moduleSettings() const override
    {
        ModuleSettings settings;
        // 0x33 is 51 and 0x05 is 5, which the link reports as "51.05", the minor number padded to
        // two digits.
        settings.firmwareMajor = 0x33;
        settings.firmwareMinor = 0x05;
        settings.options = {1, 0, 1, 3};
        // The values fall from 255 to 5 and start again at index 251. That period does not match a
        // power of two, so chunks put in the wrong place would show as different bytes.
        for (size_t i = 0; i < settings.eeprom.size(); ++i)
            settings.eeprom[i] = static_cast<unsigned char>(255 - i % 251);
        return settings;
    }
};

} // namespace

TEST_F(LinkConnection, PresenceNeedsBothInterfaces)
{
    struct Case {
        const char* name;
        bool liveListed;
        bool plugged;
        bool present;
    };
    const Case cases[] = {
        {"both interfaces", true, true, true},
        {"command interface only", false, true, false},
        {"unplugged", true, false, false},
    };
    for (const Case& c : cases) {
        m_module->setInterfaceListed(ModuleInterface::Live, c.liveListed);
        // Listing and plug state are both set in each case, because they persist on the module
        // from one case to the next.
        c.plugged ? m_module->plug() : m_module->unplug();
        EXPECT_EQ(m_link->GetNumCamera(false), c.present) << c.name;
    }
    // The older module alone is not the newer module.
    auto backend = std::make_shared<SimulatedBackend>();
    backend->addModule(std::make_shared<SimulatedModule>(ModuleGeneration::Older, "older"));
    t3hid::setBackend(backend);
    EXPECT_FALSE(m_link->GetNumCamera(false));
}

TEST_F(LinkConnection, OpeningSendsFourCommandsAndItsAnswersReachTheGuiThread)
{
    ASSERT_TRUE(openLikeTheWatch());
    // Waits for the version, options and EEPROM deliveries together, so that none of the checks
    // below runs on a half-finished exchange.
    ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::eeproms) == 1 && guiDeliveries() == 3; }));

    const std::vector<ReceivedCommand> commands = m_module->receivedCommands();
    ASSERT_EQ(codesOf(commands), kOpeningCommands);
    for (size_t i = 1; i < commands.size(); ++i) {
        const double gap = linktest::millisecondsBetween(commands[i - 1], commands[i]);
        EXPECT_GE(gap, kMinOpeningGapMs) << "before command " << i;
        EXPECT_LE(gap, kMaxOpeningGapMs) << "before command " << i;
    }
    EXPECT_TRUE(allDeliveredOnGuiThread());
    EXPECT_EQ(received(&LinkSignals::version), "51.05");
    EXPECT_EQ(received(&LinkSignals::optionBytes), (std::vector<int>{1, 0, 1, 3}));
    const ModuleSettings settings = moduleSettings();
    EXPECT_EQ(received(&LinkSignals::eeprom), std::vector<unsigned char>(settings.eeprom.begin(), settings.eeprom.end()));
    EXPECT_FALSE(m_module->state().trackingRunning);
}

TEST_F(LinkConnection, ReopeningStopsTheTaskAndSendsTheOpeningAgain)
{
    ASSERT_TRUE(openLikeTheWatch());
    ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::eeproms) == 1; }));
    ASSERT_TRUE(m_link->isReceiveTaskRunning());

    // Opened again without DeleteThread(): the opening itself has to end the task that is still
    // running.
    ASSERT_TRUE(openLikeTheWatch());
    ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::eeproms) == 2; }));
    std::vector<std::uint32_t> twice = kOpeningCommands;
    twice.insert(twice.end(), kOpeningCommands.begin(), kOpeningCommands.end());
    EXPECT_EQ(codesOf(m_module->receivedCommands()), twice);
    EXPECT_TRUE(m_link->isReceiveTaskRunning());
    // Exactly one task reads the command interface: one answer gives one signal.
    m_link->request_sendversion();
    // The two openings gave two version signals and this request adds the third. The idle wait
    // afterwards gives a fourth time to appear before the exact check.
    ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::versions) >= 3; }));
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(received(&LinkSignals::versions), 3);
}

TEST_F(LinkConnection, DeletingTheLinkLetsTheModuleTrackAgain)
{
    ASSERT_TRUE(openLikeTheWatch());
    ASSERT_FALSE(m_module->state().trackingRunning);
    m_link.reset();
    // Read straight after the reset, so the start command must have reached the module by the time
    // the link's destructor returns.
    const std::vector<ReceivedCommand> commands = m_module->receivedCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().code, CMD_START_TRACKING);
    EXPECT_TRUE(spinUntil([&] { return m_module->state().trackingRunning; }));
}

TEST_F(LinkConnection, AnUnplugEndsTheReceiveTaskAndLosesTheModuleUntilTheNextOpening)
{
    ASSERT_TRUE(openLikeTheWatch());
    EXPECT_FALSE(m_link->moduleLost());
    m_link->request_sendframe();  // answers in flight when the module goes
    m_module->unplug();
    // Nobody calls DeleteThread() here; the task has to stop by itself.
    EXPECT_TRUE(spinUntil([&] { return !m_link->isReceiveTaskRunning(); })) << "the task ends at its failed read";
    EXPECT_TRUE(m_link->moduleLost());
    EXPECT_FALSE(m_link->GetNumCamera(false));

    // Plugged in again, the module answers nothing through the handles of its earlier plug-in.
    m_module->plug();
    // Cleared so that the emptiness check below covers just the two requests sent through the old
    // handles.
    m_module->clearReceivedCommands();
    // Being present and being usable are separate: the module is listed again, yet moduleLost()
    // stays true until the next opening.
    ASSERT_TRUE(m_link->GetNumCamera(false));
    m_link->request_sendversion();
    m_link->send_ac_sendimg(kImageKindBlack, 0);
    EXPECT_TRUE(m_module->receivedCommands().empty());
    EXPECT_TRUE(m_link->moduleLost());
    m_link->DeleteThread();  // as the watch does when it releases the module

    // A count and not a fixed number, because the unplug may come before or after the first
    // opening's EEPROM answer.
    const int before = received(&LinkSignals::eeproms);
    ASSERT_TRUE(openLikeTheWatch());
    EXPECT_FALSE(m_link->moduleLost());
    EXPECT_TRUE(spinUntil([&] { return received(&LinkSignals::eeproms) > before; }));
}

TEST_F(LinkConnection, WithBothModulesPluggedInItOpensOnlyTheNewer)
{
    // From here the test uses the returned modules and not the fixture's m_module.
    const auto [backend, newer, older] = linktest::installBothModules();
    ASSERT_TRUE(older && newer);

    EXPECT_TRUE(m_link->GetNumCamera(false));
    ASSERT_TRUE(openLikeTheWatch());
    ASSERT_TRUE(spinUntil([&] { return received(&LinkSignals::eeproms) == 1; }));
    EXPECT_EQ(codesOf(newer->receivedCommands()), kOpeningCommands);
    EXPECT_TRUE(older->receivedCommands().empty());
    // The older module still tracks, since the opening's stop command went to the newer one.
    EXPECT_TRUE(older->state().trackingRunning);
}
