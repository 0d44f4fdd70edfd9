/*
 * Settles each manual mark through the window's next and done flags and its mark count, which the
 * three functions share.
 */
#include "T3SetupCtrl/control/ManualMarkStepping.h"

#include "T3SetupCtrl/control/CalibDlgBase.h"
#include "T3SetupCtrl/control/CalibrationRun.h"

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

std::optional<MarkEnd> markEnded(CalibDlgBase& dlg, CalibrationRun& run, int markCount, int reportedMark)
{
    if (!dlg.getMCNext()) {
        dlg.setMCDoneflag(false);
        if (!run.continuesAfter([&dlg] { dlg.changeModeToDraw(CALB_DLG_REPAINT); }))
            return std::nullopt;
        return MarkEnd{MarkEnd::RepeatMark, reportedMark};
    }
    // markAccepted has already counted this mark, so after the first acceptance the count is 1,
    // also the index of the next mark to ask for.
    const int count = dlg.getCount();
    if (count == markCount)
        return MarkEnd{MarkEnd::AllMarksDone, count};
    dlg.setMCNext(false);
    return MarkEnd{MarkEnd::AskMark, count};
}

}  // namespace mark_stepping
