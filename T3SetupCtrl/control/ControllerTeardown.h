#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

// What both programs' calibration controllers take apart in their destructors, in this order:
// the keep-alive or touch timer, the module link, the calibration window. Each pointer is
// cleared, and null pointers are left alone (the owner may have deleted the window already).
namespace controller_teardown {

template <typename Controller> void deleteTimer(Controller* controller, void (Controller::*onTimeout)(), QTimer*& timer)
{
    if (timer == nullptr)
        return;
    QObject::disconnect(timer, &QTimer::timeout, controller, onTimeout);
    timer->stop();
    delete timer;
    timer = nullptr;
}

// The link's destructor waits in nested event loops: no slot of the controller may reach it from
// then on, neither by a new signal nor by one already queued.
template <typename Link> void deleteLink(QObject* controller, Link*& link)
{
    if (link == nullptr)
        return;
    Link* closing = link;
    link = nullptr;
    QObject::disconnect(closing, nullptr, controller, nullptr);
    QCoreApplication::removePostedEvents(controller, QEvent::MetaCall);
    delete closing;
}

template <typename Window> void deleteWindow(QObject* controller, Window*& window)
{
    if (window == nullptr)
        return;
    QObject::disconnect(window, nullptr, controller, nullptr);
    window->hide();
    delete window;
    window = nullptr;
}

}  // namespace controller_teardown
