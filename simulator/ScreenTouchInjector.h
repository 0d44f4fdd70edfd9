#pragma once

#include "simulator/TouchOutput.h"

#include <QPointF>
#include <QRect>

namespace simulator {

// The module's touches delivered to the leftmost screen through Qt's own input path, the one a
// platform's touch-screen driver feeds (QWindowSystemInterface): the window under the point gets
// a touch begin and a touch end, and its event filters see ordinary touch events. Delivery is
// queued to the GUI thread; without a QGuiApplication, or with no window under the point, the
// touch is lost, as on a bare desktop.
class ScreenTouchInjector : public TouchOutput {
public:
    // scale stretches the mapping about the screen's top-left corner (1, 1: exact).
    explicit ScreenTouchInjector(cv::Point2d scale = {1.0, 1.0});

    void touch(cv::Point2d point) override;

    // Where a point of the touch space lands on a screen of this geometry: left + x / 4800 *
    // width * sx, top + y / 3000 * height * sy, in global screen pixels. Pure; any thread.
    static QPointF screenPoint(cv::Point2d point, const QRect& screen, cv::Point2d scale);

private:
    cv::Point2d m_scale;
};

}  // namespace simulator
