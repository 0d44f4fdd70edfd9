#include "simulator/ScreenTouchInjector.h"

#include "T3SetupCtrl/link/T2Utils.h"

#include <QGuiApplication>
#include <QPointingDevice>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cmath>

namespace simulator {

namespace {

// Diameter of the contact patch, pixels: a pen tip.
constexpr double kContactDiameter = 4.0;
// The device's id among the system's input devices: the module's USB ids.
constexpr qint64 kDeviceSystemId = 0x16D00F8C;

// One touch screen for the process, registered once with Qt's device list and owned by the
// application. GUI thread.
const QPointingDevice* touchScreen()
{
    static const QPointingDevice* device = [] {
        auto* d =
            new QPointingDevice(QStringLiteral("Simulated pointer module"), kDeviceSystemId,
                                QInputDevice::DeviceType::TouchScreen, QPointingDevice::PointerType::Finger,
                                QInputDevice::Capability::Position | QInputDevice::Capability::Area
                                    | QInputDevice::Capability::Pressure | QInputDevice::Capability::NormalizedPosition,
                                1, 0, QString(), QPointingDeviceUniqueId(), QCoreApplication::instance());
        QWindowSystemInterface::registerInputDevice(d);
        return d;
    }();
    return device;
}

// GUI thread: a press and a release at global point `at` of the screen `screen`.
void deliver(QPointF at, const QRect& screen)
{
    // The pixel that holds the point (rounding would put 1279.7 on the next screen).
    QWindow* window =
        QGuiApplication::topLevelAt(QPoint(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))));
    if (window == nullptr)
        return;
    QWindowSystemInterface::TouchPoint point;
    point.id = 1;
    point.area =
        QRectF(at.x() - kContactDiameter / 2, at.y() - kContactDiameter / 2, kContactDiameter, kContactDiameter);
    point.normalPosition =
        QPointF((at.x() - screen.left()) / screen.width(), (at.y() - screen.top()) / screen.height());
    point.pressure = 1.0;
    point.state = QEventPoint::State::Pressed;
    QWindowSystemInterface::handleTouchEvent(window, touchScreen(), {point});
    point.pressure = 0.0;
    point.state = QEventPoint::State::Released;
    QWindowSystemInterface::handleTouchEvent(window, touchScreen(), {point});
}

}  // namespace

ScreenTouchInjector::ScreenTouchInjector(cv::Point2d scale)
    : m_scale(scale)
{
}

QPointF ScreenTouchInjector::screenPoint(cv::Point2d point, const QRect& screen, cv::Point2d scale)
{
    return QPointF(screen.left() + point.x / kTouchSpaceWidth * screen.width() * scale.x,
                   screen.top() + point.y / kTouchSpaceHeight * screen.height() * scale.y);
}

void ScreenTouchInjector::touch(cv::Point2d point)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication*>(app))
        return;
    // Screens and windows are the GUI thread's: the whole delivery runs there.
    const cv::Point2d scale = m_scale;
    QMetaObject::invokeMethod(
        app,
        [point, scale] {
            QRect screens[2];
            T2Utils::getWindowRect(screens);
            if (screens[0].isEmpty())
                return;
            deliver(screenPoint(point, screens[0], scale), screens[0]);
        },
        Qt::QueuedConnection);
}

}  // namespace simulator
