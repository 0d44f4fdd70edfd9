#pragma once

// A user's hands on a slider, for the alignment-view tests of both setup programs: the mouse on
// its handle and its track, and the wheel. The events go to the slider as its own input does;
// GUI thread only.

class QSlider;

namespace windowtest {

// Presses the handle, drags it to the slider's right end in two moves and lets it go.
void dragHandleToTheEnd(QSlider& slider);
// A click on the track beside the handle: on its right (towards the maximum) or its left.
void clickTrack(QSlider& slider, bool right);
// One notch of the mouse wheel over the slider, up (towards the maximum) or down.
void turnWheel(QSlider& slider, bool up);

}  // namespace windowtest
