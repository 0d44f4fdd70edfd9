#pragma once

// The owner's side of the alignment view, the same in both setup programs. Controller is the
// program's calibration controller (StartSendFrame, StopSendFrame), View its alignment view
// (imageDisplay). GUI thread only; each call waits in nested event loops while the controller
// switches the live view.

// Opens the view unless it is shown already: the live view first, then the full-screen layout,
// then the window.
template <class Controller, class View> void startAlignmentDisplay(Controller& controller, View& view)
{
    if (view.isVisible())
        return;
    controller.StartSendFrame();
    view.imageDisplay(true);
    view.show();
}

// The user closed the view: no further frame is asked for, and the view is closed.
template <class Controller, class View> void stopAlignmentDisplay(Controller& controller, View& view)
{
    controller.StopSendFrame();
    view.imageDisplay(false);
}

// Before every calibration: a running live view ends and the view is closed and hidden.
template <class Controller, class View> void endAlignmentDisplayForCalibration(Controller& controller, View& view)
{
    stopAlignmentDisplay(controller, view);
    view.hide();
}
