#pragma once

// The owner window's wiring of the controller and the alignment view, for tests that drive both.

#include "T3SetupCtrl/control/AlignmentDlg.h"
#include "T3SetupCtrl/control/T3MainCtrl.h"

#include <QObject>

namespace controltest {

// Frames to the view; brightness, binning and closing from the view to the controller.
inline void wireAlignmentView(T3MainCtrl& controller, AlignmentDlg& view)
{
    QObject::connect(&controller, &T3MainCtrl::sigUpdateAlignImage, &view, &AlignmentDlg::updateAlignmentImage);
    QObject::connect(&view, &AlignmentDlg::sigCamParamSendWait, &controller, &T3MainCtrl::CamParamSendWait);
    QObject::connect(&view, &AlignmentDlg::sigSetBin, &controller, &T3MainCtrl::SetSendFrameBin);
    QObject::connect(&view, &AlignmentDlg::sigStopAlignmentDisplay, &view, [&controller, &view] {
        controller.StopSendFrame();
        view.imageDisplay(false);
    });
}

// Opens the view as the owner does: live view first, then the layout, then the window.
inline void openAlignmentView(T3MainCtrl& controller, AlignmentDlg& view)
{
    controller.StartSendFrame();
    view.imageDisplay(true);
    view.show();
}

}  // namespace controltest
