#pragma once

#include "T3SetupCtrl/engine/CvPoints.h"
#include "T3SetupCtrl/link/T3Types.h"

class QPainter;

// The older calibration window's mark layouts and its auto-calibration pattern, by device type,
// as plain functions that the window, the simulated older module and the tests share. Pure
// functions of their arguments; the drawing runs on the thread that owns the paint device.
namespace older {

// Margin of the mark grid of a w x h window, pixels (fraction kept): device type 1 has its own
// manual grid reaching almost to the edges; type 2 and type 1's auto grid follow the newer
// program's rule; any other type has no marks (0).
double getCalPatternMargin(int w, int h, bool autoLayout, eDeviceType type);
// Lays out the marks of a w x h window into marks[25], which the caller owns; every position is
// unrounded and unused entries are (0, 0). Type 1: 20 auto marks row by row (5 columns, the
// middle one at the window's centre) or 25 manual marks column by column; type 2: 16 marks,
// auto row by row, manual column by column; any other type: none.
void InitialCalibration(int w, int h, bool autoLayout, eDeviceType type, Point2D32f* marks);
// Draws the pattern for the auto layout marks of a w x h window: a white ground with a black disc
// at each mark (rounded to whole pixels), large along the row farthest from the camera (row 3 in
// ceiling mount, else row 0) and the two outer columns, small elsewhere. Any other type: white
// only. Rear projection does not change it. Leaves the painter's state as it was.
void OnDrawPattern(QPainter& painter, int w, int h, const Point2D32f* marks, eDeviceType type, int ceiling);

}  // namespace older
