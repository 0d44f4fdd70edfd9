#pragma once

#include "T3SetupCtrl/link/T3Types.h"

// Default point offsets (camera pixels) of the auto-calibration marks, used when the module holds
// no offsets of its own from an earlier tuning. Element i belongs to grid id i (row x 5 + column)
// and is added to the recognised centre's x (X table) or y (Y table). Elements 20 to 24 are 0;
// only the first MAX_CORNERS_WIDE_AC are read. The _Soft tables equal their plain ones except
// in the QA_New family.
extern const double adblTweak_X_Table_LX21[kMaxMarks];
extern const double adblTweak_Y_Table_LX21[kMaxMarks];
extern const double adblTweak_X_Table_LX21_Soft[kMaxMarks];
extern const double adblTweak_Y_Table_LX21_Soft[kMaxMarks];
extern const double adblTweak_X_Table_QA[kMaxMarks];
extern const double adblTweak_Y_Table_QA[kMaxMarks];
extern const double adblTweak_X_Table_QA_Soft[kMaxMarks];
extern const double adblTweak_Y_Table_QA_Soft[kMaxMarks];
extern const double adblTweak_X_Table_QA_New[kMaxMarks];
extern const double adblTweak_Y_Table_QA_New[kMaxMarks];
extern const double adblTweak_X_Table_QA_New_Soft[kMaxMarks];
extern const double adblTweak_Y_Table_QA_New_Soft[kMaxMarks];
extern const double adblTweak_X_Table_QB[kMaxMarks];
extern const double adblTweak_Y_Table_QB[kMaxMarks];
extern const double adblTweak_X_Table_QB_Soft[kMaxMarks];
extern const double adblTweak_Y_Table_QB_Soft[kMaxMarks];

// The X and Y table of one family; both null when no table applies.
struct PointOffsetTable {
    const double* x;
    const double* y;
};

// Picks the default offsets by lens type (eLens), firmware number and table mode: lens 2 or 4
// LX21, lens 3 QA below firmware 10 and QA_New from 10 on, any other lens QB; mode 0 the plain
// pair, mode 1 the _Soft pair. Any other mode gives {nullptr, nullptr}: the offsets stay 0.
// Pure function over constant tables; any thread.
PointOffsetTable selectPointOffsetTable(int lens, int fwVersion, int tableMode);
