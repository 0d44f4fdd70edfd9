// The manual calibration of T3MainCtrl and the manual stage of a tuning run. The sequence is not
// in place yet: a start does nothing, and every event is ignored as the idle step ignores it.
#include "T3SetupCtrl/control/T3MainCtrl.h"

#include "T3SetupCtrl/link/CamDevCtrl.h"

void T3MainCtrl::StartManualCalibration() {}

void T3MainCtrl::startSemiAutoManualStage() {}

void T3MainCtrl::slotMCNextStep(int*, int) {}

void T3MainCtrl::slotMCNextStepPointer() {}

void T3MainCtrl::slotMCPrevStepPointer() {}

void T3MainCtrl::slotMCDone() {}

void T3MainCtrl::slotCaliDlgWorkingDone(bool bDone)
{
    if (camDevCtrl != nullptr && step == kManualMarks) {
        if (bDone)
            camDevCtrl->send_mc_end();
        else
            camDevCtrl->send_mc_cancel();
    }
    // A running touch-check timer is left to fire: its end only hides the window again.
    StopAutoCalibration();
    if (camDevCtrl != nullptr)
        camDevCtrl->request_tracking(false);
}
