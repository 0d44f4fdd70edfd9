/*
 * Scales the two landings from window pixels to touch units, compares their separation on each
 * axis with that of the targets, and expresses the chosen axis's stretch as a multiple of the
 * window's aspect ratio.
 */
#include "T3SetupCtrl/control/TouchCheck.h"

#include <cmath>

namespace touch_check {

CoordRatio decideCoordRatio(const QPoint measured[2], int windowWidth, int windowHeight)
{
    const double w = windowWidth;
    const double h = windowHeight;
    // The landings in the touch space.
    const double x0 = measured[0].x() / w * kSpaceWidth;
    const double y0 = measured[0].y() / h * kSpaceHeight;
    const double x1 = measured[1].x() / w * kSpaceWidth;
    const double y1 = measured[1].y() / h * kSpaceHeight;
    const double dxm = x1 - x0;
    const double dym = y1 - y0;
    const double dxe = kTargets[1].x() - kTargets[0].x();
    const double dye = kTargets[1].y() - kTargets[0].y();

    // The distances are signed, so landings in swapped order also count as an error.
    const bool errX = std::abs(dxm - dxe) > kTolerance * dxe;
    const bool errY = std::abs(dym - dye) > kTolerance * dye;
    bool correctX = errX;
    if (errX && errY)
        correctX = dxm / dxe > dym / dye;
    // On a 1920 x 1200 window, 2900 measured against 2800 gives 2900 * 1.6 / 2800, about 1.657.
    if (correctX)
        return {kCorrectX, dxm * ((w / h) / dxe)};
    // Inverted relative to x, expected over measured: 1100 against 1000 at aspect 1.6 gives about
    // 1.455.
    if (errY && dym != 0.0)
        return {kCorrectY, dye * (w / h) / dym};
    return {};
}

}  // namespace touch_check
