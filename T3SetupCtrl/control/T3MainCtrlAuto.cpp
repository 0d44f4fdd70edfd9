// The auto-calibration sequence of T3MainCtrl and its touch check. The sequence is not in place
// yet: a start does nothing, and every event is ignored as the idle step ignores it.
#include "T3SetupCtrl/control/T3MainCtrl.h"

void T3MainCtrl::StartAutoCalibration() {}

void T3MainCtrl::StartSemiAutoCalibration() {}

void T3MainCtrl::slotNewACImageReceived(unsigned char*, int) {}

void T3MainCtrl::slotACNextStep() {}

void T3MainCtrl::slotSetCalibResult(int) {}

void T3MainCtrl::slotTouchEvent(int, int) {}

void T3MainCtrl::OnTimerTouchEvent() {}
