#pragma once

#include <optional>

class CalibDlgBase;
class CalibrationRun;

// The stepping from mark to mark of a manual stage on the calibration window, as the controllers
// of both setup programs do it. For each mark the module records the pen (RES_MC_PATTERN_DONE),
// the window animates the acceptance and then moves the pen marker on, and the module reports
// the pen lifted (RES_MC_PATTERN_END); the next mark is asked for only once both have happened,
// else the module is asked to record the same mark again. The window's next flag says that the
// animation has ended. The controller sends what these functions decide. GUI thread only.

namespace mark_stepping {

// The module recorded the current mark: clears the next flag and starts the acceptance animation.
void markRecorded(CalibDlgBase& dlg);

// The acceptance animation ended: sets the next flag, counts the mark and moves the pen marker
// to the next mark (or hides it after the last).
void markAccepted(CalibDlgBase& dlg);

// What the controller asks the module for after a mark end.
struct MarkEnd {
    enum Kind {
        AskMark,       // CMD_MC_PATTERN_START with mark
        RepeatMark,    // CMD_MC_PATTERN_START with mark, the one the module reported
        AllMarksDone,  // every one of the stage's marks was accepted; mark is unused
    };
    Kind kind;
    int mark;
};

// A mark end for the module's mark reportedMark in a stage of markCount marks. With the next
// flag set: AllMarksDone once the count has reached markCount, else AskMark with the count (the
// flag is cleared). Without it (the mark end came before the animation ended): the animation is
// stopped and the window repainted, and RepeatMark with reportedMark; none when the run ended in
// the repaint's nested waits, when nothing is to be asked for.
std::optional<MarkEnd> markEnded(CalibDlgBase& dlg, CalibrationRun& run, int markCount, int reportedMark);

}  // namespace mark_stepping
