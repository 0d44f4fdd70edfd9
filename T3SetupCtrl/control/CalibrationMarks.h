#pragma once

#include "T3SetupCtrl/engine/CvPoints.h"

class QPainter;

// The mark layouts and the auto-calibration pattern of the calibration window, as plain functions
// so that the window and the tests share them.

// Lays out the auto (20 marks, row by row) or manual (16 marks, column by column) grid of a
// w x h window into marks[25]; unused entries are (0, 0).
void InitialCalibration(int w, int h, bool autoLayout, Point2D32f* marks);
// Reorders the 20 auto positions column by column, top to bottom (the tuning order).
void TuningOrder(Point2D32f* marks);
// Draws the pattern (white ground, discs and TAG16h5 markers) for the auto layout marks of a
// w x h window, turned for ceiling mount and mirrored for rear projection.
void OnDrawPattern(QPainter& painter, int w, int h, const Point2D32f* marks, int ceiling, int rear);
