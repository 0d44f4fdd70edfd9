#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

// What both programs' controllers and owners take apart in their destructors: timers, the objects
// whose destructors close the module, and windows. Each pointer is cleared; a null pointer is left
// alone (the owner may have deleted the calibration window already).
namespace teardown {

template <typename Controller> void deleteTimer(Controller* controller, void (Controller::*onTimeout)(), QTimer*& timer)
{
    if (timer == nullptr)
        return;
    QObject::disconnect(timer, &QTimer::timeout, controller, onTimeout);
    timer->stop();
    delete timer;
    timer = nullptr;
}

// For an object whose destructor closes the module in nested event loops: no slot of the receiver
// may be reached from then on, neither by a new signal nor by one already queued.
template <typename Sender> void deleteSender(QObject* receiver, Sender*& sender)
{
    if (sender == nullptr)
        return;
    Sender* closing = sender;
    sender = nullptr;
    QObject::disconnect(closing, nullptr, receiver, nullptr);
    QCoreApplication::removePostedEvents(receiver, QEvent::MetaCall);
    delete closing;
}

template <typename Window> void deleteWindow(QObject* owner, Window*& window)
{
    if (window == nullptr)
        return;
    QObject::disconnect(window, nullptr, owner, nullptr);
    window->hide();
    delete window;
    window = nullptr;
}

}  // namespace teardown
