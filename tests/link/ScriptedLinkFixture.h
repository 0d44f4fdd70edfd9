#pragma once

#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "tests/link/ScriptedBackend.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

// The newer link over a scripted module: the fixtures its unit tests share.

namespace linktest {

using namespace ModuleProtocol;

inline void dispatch(CamDevCtrl& link, const Report& report, int readLength = -1)
{
    link.dispatchReport(report.data(), readLength < 0 ? static_cast<int>(report.size()) : readLength);
}

// Every signal of the link, recorded. Only for reports the test dispatches itself: the signals are
// then emitted on the test's thread. A spy connects directly and records on the emitting thread
// without a lock, so signals of the receive task are counted by a receiver on the GUI thread.
struct Spies {
    explicit Spies(CamDevCtrl* link)
        : version(link, &CamDevCtrl::sigSetFWVersion)
        , option(link, &CamDevCtrl::sigSetFWOption)
        , prevTweak(link, &CamDevCtrl::sigSetPrevTweak)
        , newFrame(link, &CamDevCtrl::sigNewFrame)
        , acNewFrame(link, &CamDevCtrl::sigACNewFrame)
        , acNextStep(link, &CamDevCtrl::sigACNextStep)
        , mcDone(link, &CamDevCtrl::sigMCDone)
        , mcNextStep(link, &CamDevCtrl::sigMCNextStep)
    {
    }
    int total() const
    {
        return int(version.count() + option.count() + prevTweak.count() + newFrame.count() + acNewFrame.count()
                   + acNextStep.count() + mcDone.count() + mcNextStep.count());
    }
    QSignalSpy version, option, prevTweak, newFrame, acNewFrame, acNextStep, mcDone, mcNextStep;
};

// A scripted backend, listing no interface until the test lists the module's, installed as the
// HID backend for one test; the test's link is closed before the backend goes.
class ScriptedLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = std::make_shared<ScriptedBackend>();
        t3hid::setBackend(backend);
    }
    void TearDown() override
    {
        link.reset();
        t3hid::setBackend(nullptr);
    }
    // Lists the module's command interface and, with `withLive`, its live interface.
    void listModule(bool withLive = true)
    {
        command = backend->addInterface(kUsagePageCommand);
        if (withLive)
            live = backend->addInterface(kUsagePageLive);
    }
    // The codes of the commands written to the command interface so far, in order.
    std::vector<std::uint32_t> writtenCodes() const
    {
        std::vector<std::uint32_t> codes;
        for (const Report& w : command->written())
            codes.push_back(linktest::writtenCode(w));
        return codes;
    }

    std::shared_ptr<ScriptedBackend> backend;
    std::shared_ptr<ScriptedPort> command;
    std::shared_ptr<ScriptedPort> live;
    std::unique_ptr<CamDevCtrl> link;
};

// The link with no module listed: nothing can be opened, every command is dropped.
class LinkWithoutModule : public ScriptedLinkTest {
protected:
    void SetUp() override
    {
        ScriptedLinkTest::SetUp();
        link = std::make_unique<CamDevCtrl>();
    }
};

// The link opened on a scripted module, with its receive task stopped again so that the test
// hands reports to the dispatcher itself and sees every command written.
class LinkWithModule : public ScriptedLinkTest {
protected:
    void SetUp() override
    {
        ScriptedLinkTest::SetUp();
        listModule();
        link = std::make_unique<CamDevCtrl>();
        ASSERT_TRUE(link->readDevHandle());
        link->DeleteThread();
        ASSERT_FALSE(link->isReceiveTaskRunning());
        command->clearWritten();
    }
};

// Tests that list the module and build the link themselves.
using CamDevCtrlPresence = ScriptedLinkTest;
using CamDevCtrlDeviceType = ScriptedLinkTest;
using CamDevCtrlOpening = ScriptedLinkTest;
using CamDevCtrlReceive = ScriptedLinkTest;

}  // namespace linktest
