/*
 * Holds the constant X and Y offset arrays of four table families and one function that maps lens,
 * firmware number and mode to a pair of them. The function hands out pointers into these arrays
 * rather than copies, so a result stays valid for the whole run of the program and is not to be
 * freed. The include has to come before the arrays: a const array at namespace scope is local to
 * its file unless an extern declaration of it has been seen first, and without that other files
 * could not link to it.
 */
#include "T3SetupCtrl/engine/PointOffsetTables.h"

namespace {

// Lens 3 firmware numbers from this one on take the QA_New family.
constexpr int kQaNewFirmware = 10;

}  // namespace

// Each line is one grid row, so element 7 is row 1, column 2: this table gives -0.51 there and the
// Y table 0.39, which moves a centre recognised at (600, 300) to (599.49, 300.39).
const double adblTweak_X_Table_LX21[kMaxMarks] = {
    -2.84, -1.55, -0.85, -0.7, 0.85,
    -2.32, -1.48, -0.51, 0.13, 1.31,
    -3.16, -1.53, -0.46, 0.31, 1.32,
    -3.53, -1.17, -0.4, 0.33, 1.61,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_Y_Table_LX21[kMaxMarks] = {
    -0.62, -0.37, -0.45, -0.43, -0.48,
    0.13, -0.07, 0.39, 0.57, -0.49,
    0.54, 1.11, 1.06, 1.22, 0.71,
    1.67, 2.01, 2.28, 2.13, 1.45,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

// Has its own storage, so a change to the plain table does not reach mode 1 until it is made here
// too.
const double adblTweak_X_Table_LX21_Soft[kMaxMarks] = {
    -2.84, -1.55, -0.85, -0.7, 0.85,
    -2.32, -1.48, -0.51, 0.13, 1.31,
    -3.16, -1.53, -0.46, 0.31, 1.32,
    -3.53, -1.17, -0.4, 0.33, 1.61,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_Y_Table_LX21_Soft[kMaxMarks] = {
    -0.62, -0.37, -0.45, -0.43, -0.48,
    0.13, -0.07, 0.39, 0.57, -0.49,
    0.54, 1.11, 1.06, 1.22, 0.71,
    1.67, 2.01, 2.28, 2.13, 1.45,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_X_Table_QA[kMaxMarks] = {
    -3.55, -2.28, -0.51, 0.11, 1.22,
    -3.69, -2.4, -0.15, 1.08, 1.78,
    -4.37, -2.16, -0.04, 0.48, 2.3,
    -4.7, -1.4, 0.11, 0.6, 3.43,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_Y_Table_QA[kMaxMarks] = {
    -0.84, -1.25, -1.42, -0.97, -1.05,
    -0.3, -0.39, -0.27, -0.47, -0.48,
    0.1, 0.29, 0.28, -0.15, 0.38,
    1.14, 1.28, 1.55, 1.2, 1.16,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_X_Table_QA_Soft[kMaxMarks] = {
    -3.55, -2.28, -0.51, 0.11, 1.22,
    -3.69, -2.4, -0.15, 1.08, 1.78,
    -4.37, -2.16, -0.04, 0.48, 2.3,
    -4.7, -1.4, 0.11, 0.6, 3.43,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_Y_Table_QA_Soft[kMaxMarks] = {
    -0.84, -1.25, -1.42, -0.97, -1.05,
    -0.3, -0.39, -0.27, -0.47, -0.48,
    0.1, 0.29, 0.28, -0.15, 0.38,
    1.14, 1.28, 1.55, 1.2, 1.16,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_X_Table_QA_New[kMaxMarks] = {
    0.37, 0.77, 0.9, 1.24, 1.95,
    0.31, 0.67, 0.95, 0.45, 1.82,
    -0.14, 1.41, -0.04, 0.83, 1.85,
    0.04, 2.36, 0.25, 1.58, 2.39,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_Y_Table_QA_New[kMaxMarks] = {
    -2.13, -2.03, -1.89, -2.06, -1.91,
    -2.25, -1.41, -1.23, -1.8, -1.96,
    -1.67, -1.4, -0.21, -1.25, -1.53,
    -1.5, 0.34, 0.05, 0.55, -0.54,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

// Here the mode changes the result: mark 0 gets x = -2.48 from this table and 0.37 from the plain
// one, 2.85 pixels apart.
const double adblTweak_X_Table_QA_New_Soft[kMaxMarks] = {
    -2.48, -2.02, 0.66, 0.04, 1.12,
    -3.28, -2.64, 0.95, 1.23, 1.3,
    -3.18, -1.97, 0.43, 1.05, 1.19,
    -3.31, -1.8, -0.39, 1.59, 1.95,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_Y_Table_QA_New_Soft[kMaxMarks] = {
    -0.52, -0.36, -0.61, -0.62, -0.03,
    -0.13, -0.36, -0.69, -0.65, -0.26,
    -0.4, -0.19, -0.57, -1.25, -0.97,
    0.31, 1.14, 0.46, 0.33, -0.3,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_X_Table_QB[kMaxMarks] = {
    -1.83, -1.32, -0.53, -0.55, 0.34,
    -2.1, -0.35, -1.15, -0.68, 0.51,
    -2.22, -0.62, -1.32, -0.78, 0.2,
    -1.79, 0.03, -1.21, -0.48, 0.36,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_Y_Table_QB[kMaxMarks] = {
    -0.07, 0.34, 0.55, 0.46, -0.08,
    0.9, 0.96, 1.02, 0.65, 0.28,
    0.67, 0.94, 1.6, 1.28, 0.52,
    0.91, 2.16, 2.19, 2.63, 1.42,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_X_Table_QB_Soft[kMaxMarks] = {
    -1.83, -1.32, -0.53, -0.55, 0.34,
    -2.1, -0.35, -1.15, -0.68, 0.51,
    -2.22, -0.62, -1.32, -0.78, 0.2,
    -1.79, 0.03, -1.21, -0.48, 0.36,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

const double adblTweak_Y_Table_QB_Soft[kMaxMarks] = {
    -0.07, 0.34, 0.55, 0.46, -0.08,
    0.9, 0.96, 1.02, 0.65, 0.28,
    0.67, 0.94, 1.6, 1.28, 0.52,
    0.91, 2.16, 2.19, 2.63, 1.42,
    0.0, 0.0, 0.0, 0.0, 0.0,
};

// The mode is tested before the lens, so a null pair depends on the mode alone, and the two
// pointers are either both set or both null.
PointOffsetTable selectPointOffsetTable(int lens, int fwVersion, int tableMode)
{
    if (tableMode != 0 && tableMode != 1)
        return {nullptr, nullptr};
    // Only 0 and 1 get this far, so false means the plain pair.
    const bool soft = tableMode == 1;
    switch (lens) {
    case LENS_2:
    case LENS_4:
        return soft ? PointOffsetTable{adblTweak_X_Table_LX21_Soft, adblTweak_Y_Table_LX21_Soft}
                    : PointOffsetTable{adblTweak_X_Table_LX21, adblTweak_Y_Table_LX21};
    case LENS_3:
        // Strictly below: firmware 9 gives QA, 10 gives QA_New. The other lenses ignore fwVersion.
        if (fwVersion < kQaNewFirmware)
            return soft ? PointOffsetTable{adblTweak_X_Table_QA_Soft, adblTweak_Y_Table_QA_Soft}
                        : PointOffsetTable{adblTweak_X_Table_QA, adblTweak_Y_Table_QA};
        return soft ? PointOffsetTable{adblTweak_X_Table_QA_New_Soft, adblTweak_Y_Table_QA_New_Soft}
                    : PointOffsetTable{adblTweak_X_Table_QA_New, adblTweak_Y_Table_QA_New};
    // Also takes numbers outside the enumeration, so an unknown lens gets the QB offsets and not a
    // null pair.
    default:
        return soft ? PointOffsetTable{adblTweak_X_Table_QB_Soft, adblTweak_Y_Table_QB_Soft}
                    : PointOffsetTable{adblTweak_X_Table_QB, adblTweak_Y_Table_QB};
    }
}
