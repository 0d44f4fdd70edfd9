#pragma once

#include "T3SetupCtrl/engine/CvPoints.h"
#include "T3SetupCtrl/link/T3Types.h"

class QImage;

namespace oldercalibtest {

// Checks a picture of the older pattern as the window shows it (window pixels, the window's size):
// only black and white; a disc at each auto mark of the device type, large (the far row, row 3
// with ceiling mount, and the outer columns) or small, and nothing else. Reports through
// GoogleTest.
void expectDiscPatternAtLayout(const QImage& picture, const Point2D32f* marks, eDeviceType type, int ceiling);

}  // namespace oldercalibtest
