#pragma once

#include "T3SetupCtrl/engine/CvPoints.h"

class QPainter;
class QRect;

// The mark layouts and the auto-calibration pattern of the calibration window, as plain functions
// so that the window and the tests share them.

// Lays out the auto (20 marks, row by row) or manual (16 marks, column by column) grid of a
// w x h window into marks[25], which the caller owns; unused entries are (0, 0). Reads
// MAX_CORNERS_WIDE_MC through the margin, so GUI thread.
void InitialCalibration(int w, int h, bool autoLayout, Point2D32f* marks);
// Reorders the first MAX_CORNERS_WIDE_AC (at most 20) auto positions of marks[25] column by
// column, top to bottom (the tuning order); every other entry becomes (0, 0). GUI thread.
void TuningOrder(Point2D32f* marks);
// The pen marker's place over a mark, in window pixels: the 113 x 113 square whose middle pixel
// is the mark, rounded to the nearest pixel (halves up). Pure; any thread.
QRect MarkerRect(const Point2D32f& mark);
// Draws the pattern (white ground, discs and TAG16h5 markers) for the auto layout marks[20] of a
// w x h window, turned for ceiling mount and mirrored for rear projection. Leaves the painter's
// state as it was; the thread that owns the paint device.
void OnDrawPattern(QPainter& painter, int w, int h, const Point2D32f* marks, int ceiling, int rear);
