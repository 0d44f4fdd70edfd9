#include "tests/support/EscapeAtWait.h"

#include "T3SetupCtrl/link/T2Utils.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QThread>

#include <atomic>

namespace windowtest {

namespace {

// The armed one; read by the waits of every thread (the connection watch waits too).
std::atomic<EscapeAtWait*> armed{nullptr};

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

}  // namespace windowtest
