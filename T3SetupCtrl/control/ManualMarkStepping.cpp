#include "T3SetupCtrl/control/ManualMarkStepping.h"

#include "T3SetupCtrl/control/CalibDlgBase.h"

namespace mark_stepping {

void markRecorded(CalibDlgBase& dlg)
{
    dlg.setMCNext(false);
    dlg.setMCDoneflag(true);
}

void markAccepted(CalibDlgBase& dlg)
{
    dlg.setMCNext(true);
    dlg.setMCDoneflag(false);
    dlg.incCount();
    dlg.setMCNextAnimation();
}

MarkEnd markEnded(CalibDlgBase& dlg, int markCount, int reportedMark)
{
    if (!dlg.getMCNext()) {
        dlg.setMCDoneflag(false);
        dlg.changeModeToDraw(CALB_DLG_REPAINT);
        return {MarkEnd::RepeatMark, reportedMark};
    }
    const int count = dlg.getCount();
    if (count == markCount)
        return {MarkEnd::AllMarksDone, count};
    dlg.setMCNext(false);
    return {MarkEnd::AskMark, count};
}

}  // namespace mark_stepping
