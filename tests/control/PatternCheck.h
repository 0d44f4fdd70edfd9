#pragma once

#include "T3SetupCtrl/engine/CvPoints.h"

class QImage;

namespace calibtest {

// Checks a picture of the auto-calibration pattern as the window shows it (window pixels, the
// window's size): every marker, decoded by the project's marker adapter, and every disc lies at its
// layout entry of marks[20], with the marker ids that the mounting puts there. A rear-projection
// picture is looked at mirrored, as its camera sees it. Reports through GoogleTest.
void expectPatternAtLayout(const QImage& picture, const Point2D32f* marks, int ceiling, int rear);

}  // namespace calibtest
