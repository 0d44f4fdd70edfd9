#include "tests/support/EscapeAtWait.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "tests/link/SpinUntil.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace windowtest {

namespace {

// The armed one; read by the waits of every thread (the connection watch waits too).
std::atomic<EscapeAtWait*> armed{nullptr};

// Time after the Escape in which a run that went on would have sent its next command, ms: beyond
// the longest wait of a run (200 ms) and the module's answer to what the run sent before it.
constexpr int kSettleMs = 600;

}  // namespace

EscapeAtWait::EscapeAtWait(QWidget& window, std::function<bool(unsigned long ms)> here)
    : m_window(window)
    , m_here(std::move(here))
{
    armed = this;
    T2Utils::setWaitObserver(&EscapeAtWait::observe);
}

EscapeAtWait::~EscapeAtWait()
{
    T2Utils::setWaitObserver(nullptr);
    armed = nullptr;
}

void EscapeAtWait::observe(unsigned long ms)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    if (EscapeAtWait* escape = armed.load())
        escape->waitBegins(ms);
}

void EscapeAtWait::waitBegins(unsigned long ms)
{
    // A user presses keys only on a window that is up.
    if (m_pressed || !m_window.isVisible() || !m_here(ms))
        return;
    m_pressed = true;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&m_window, &escape);
}

void expectOnlyTheCancelFromEscapeAt(const CancelledRun& run, const WaitPoint& wait)
{
    const size_t before = run.acted().size();
    size_t atEscape = 0;
    EscapeAtWait escape(run.window, [&](unsigned long ms) {
        const std::vector<std::uint32_t> acted = run.acted();
        const std::uint32_t last = acted.size() > before ? acted.back() : 0;
        if (!wait.matches(run.step(), ms, last))
            return false;
        atEscape = acted.size();
        return true;
    });
    run.start();
    ASSERT_TRUE(linktest::spinUntil([&] { return escape.pressed(); })) << "the run never waited there";
    EXPECT_EQ(run.step(), 0) << "idle at once";
    EXPECT_FALSE(run.window.isVisible());
    linktest::spinUntil([] { return false; }, kSettleMs);

    // The module's manual stage is open from CMD_MC_START on: the cancel closes it first.
    std::vector<std::uint32_t> cancel{CMD_STOP_TRACKING};
    if (wait.step == run.manualMarksStep)
        cancel.insert(cancel.begin(), CMD_MC_CANCEL);
    const std::vector<std::uint32_t> acted = run.acted();
    EXPECT_EQ(std::vector<std::uint32_t>(acted.begin() + static_cast<std::ptrdiff_t>(atEscape), acted.end()), cancel);
    EXPECT_EQ(run.step(), 0);
    EXPECT_FALSE(run.window.isVisible());
}

}  // namespace windowtest
