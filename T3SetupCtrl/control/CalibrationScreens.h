#pragma once

#include "T3SetupCtrl/control/PenMarker.h"

#include <QColor>
#include <QRect>
#include <QStringList>

class QImage;
class QPainter;
class QPixmap;

// The plain screens of the calibration windows and the done arcs of the pen marker, as functions
// that the windows and the tests share. Each runs on the thread that owns its paint device and
// leaves the painter's state as it was.

// Fills every pixel of the w x h window with one colour.
void OnDrawFillScreen(QPainter& painter, int w, int h, const QColor& colour);

// The rectangle that the manual-mark screen centres its instructions in: 900 x 100 pixels (times
// dpiRatio) below the window's middle line, centred on the window. Pure; any thread.
QRect ManualTextRect(int w, int h, double dpiRatio);

// The manual-mark screen without its pen marker: the background (already scaled to w x h) and the
// texts, one paragraph each, white and centred in ManualTextRect without wrapping, laid out right
// to left or left to right as asked.
void OnDrawManualMarkScreen(QPainter& painter, int w, int h, const QImage& background, const QStringList& texts,
                            bool rightToLeft, double dpiRatio);

// Draws the done arcs on the pen marker picture: on each ring rectangle the arc that starts at
// 3 o'clock and runs spanDegrees counter-clockwise, antialiased, as wide as the picture's rings.
// Does nothing to a null picture.
void OnDrawDoneArcs(QPixmap& picture, const pen_marker::ArcRects& rings, int spanDegrees, const QColor& colour);
