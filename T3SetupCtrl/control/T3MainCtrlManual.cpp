// The manual calibration of T3MainCtrl and the manual stage of a tuning run. The sequence is not
// in place yet: a start does nothing, and every event is ignored as the idle step ignores it.
#include "T3SetupCtrl/control/T3MainCtrl.h"

void T3MainCtrl::StartManualCalibration() {}

void T3MainCtrl::slotMCNextStep(int*, int) {}

void T3MainCtrl::slotMCNextStepPointer() {}

void T3MainCtrl::slotMCPrevStepPointer() {}

void T3MainCtrl::slotMCDone() {}

void T3MainCtrl::slotCaliDlgWorkingDone(bool) {}
