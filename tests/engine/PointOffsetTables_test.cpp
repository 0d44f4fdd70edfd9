/*
 * Checks which pair of x and y offset tables a lens, firmware number and mode lead to, then pins
 * the contents of the tables. The selection test looks only at which arrays come back, and the
 * value test reads those arrays directly, without the selection. A wrong choice and a changed
 * number therefore fail in different tests.
 */
#include "T3SetupCtrl/engine/PointOffsetTables.h"

#include <gtest/gtest.h>

namespace {

// One selection and its expected result; x and y are the expected arrays themselves, null where no
// table applies.
struct Pick {
    const char* name;
    int lens, fw, mode;
    const double* x;
    const double* y;
};

// The lens 3 rows sit on both sides of the firmware step: 9 gives QA, 10 gives QA_New. Lenses 0, 5
// and 200 share QB with lens 1, and modes other than 0 and 1 give a null pair.
const Pick kPicks[] = {
    {"lens 1 -> QB", 1, 10, 0, adblTweak_X_Table_QB, adblTweak_Y_Table_QB},
    {"lens 0 -> QB", 0, 10, 0, adblTweak_X_Table_QB, adblTweak_Y_Table_QB},
    {"lens 5 -> QB", 5, 10, 0, adblTweak_X_Table_QB, adblTweak_Y_Table_QB},
    {"lens 200 soft -> QB_Soft", 200, 9, 1, adblTweak_X_Table_QB_Soft, adblTweak_Y_Table_QB_Soft},
    {"lens 2 -> LX21", 2, 0, 0, adblTweak_X_Table_LX21, adblTweak_Y_Table_LX21},
    {"lens 4 soft -> LX21_Soft", 4, 30, 1, adblTweak_X_Table_LX21_Soft, adblTweak_Y_Table_LX21_Soft},
    {"lens 3 fw 9 -> QA", 3, 9, 0, adblTweak_X_Table_QA, adblTweak_Y_Table_QA},
    {"lens 3 fw 9 soft -> QA_Soft", 3, 9, 1, adblTweak_X_Table_QA_Soft, adblTweak_Y_Table_QA_Soft},
    {"lens 3 fw 10 -> QA_New", 3, 10, 0, adblTweak_X_Table_QA_New, adblTweak_Y_Table_QA_New},
    {"lens 3 fw 10 soft -> QA_New_Soft", 3, 10, 1, adblTweak_X_Table_QA_New_Soft, adblTweak_Y_Table_QA_New_Soft},
    {"mode 2 -> none", 3, 10, 2, nullptr, nullptr},
    {"mode -1 -> none", 1, 0, -1, nullptr, nullptr},
};

TEST(PointOffsetTables, SelectsByLensFirmwareAndMode)
{
    for (const Pick& p : kPicks) {
        SCOPED_TRACE(p.name);
        const PointOffsetTable t = selectPointOffsetTable(p.lens, p.fw, p.mode);
        // Compares addresses, not numbers: QB and QB_Soft hold equal values, so a comparison of
        // contents would miss a mix-up of the two.
        EXPECT_EQ(t.x, p.x);
        EXPECT_EQ(t.y, p.y);
    }
}

// Spot values of each family, the zero tail, and the soft tables: equal to the plain ones except
// for QA_New.
TEST(PointOffsetTables, HoldTheirValues)
{
    // EXPECT_EQ allows no tolerance, so a table entry must be the very double its literal here
    // converts to.
    EXPECT_EQ(adblTweak_X_Table_LX21[0], -2.84);
    EXPECT_EQ(adblTweak_Y_Table_LX21[19], 1.45);
    EXPECT_EQ(adblTweak_X_Table_QA[19], 3.43);
    EXPECT_EQ(adblTweak_Y_Table_QA[10], 0.1);
    EXPECT_EQ(adblTweak_X_Table_QA_New[16], 2.36);
    EXPECT_EQ(adblTweak_Y_Table_QA_New[12], -0.21);
    EXPECT_EQ(adblTweak_X_Table_QA_New_Soft[0], -2.48);
    EXPECT_EQ(adblTweak_Y_Table_QA_New_Soft[16], 1.14);
    EXPECT_EQ(adblTweak_X_Table_QB[16], 0.03);
    EXPECT_EQ(adblTweak_Y_Table_QB[18], 2.63);

    // The arrays decay to pointers and lose their length, so the loop below relies on each table
    // having kMaxMarks entries. A new table is checked only once it is listed here.
    const double* const all[] = {
        adblTweak_X_Table_LX21, adblTweak_Y_Table_LX21, adblTweak_X_Table_LX21_Soft, adblTweak_Y_Table_LX21_Soft,
        adblTweak_X_Table_QA, adblTweak_Y_Table_QA, adblTweak_X_Table_QA_Soft, adblTweak_Y_Table_QA_Soft,
        adblTweak_X_Table_QA_New, adblTweak_Y_Table_QA_New, adblTweak_X_Table_QA_New_Soft, adblTweak_Y_Table_QA_New_Soft,
        adblTweak_X_Table_QB, adblTweak_Y_Table_QB, adblTweak_X_Table_QB_Soft, adblTweak_Y_Table_QB_Soft,
    };
    for (const double* t : all)
        for (int i = 20; i < kMaxMarks; ++i)
            EXPECT_EQ(t[i], 0.0);

    struct SoftPair {
        const double* plain;
        const double* soft;
        bool same;
    } const soft[] = {
        {adblTweak_X_Table_LX21, adblTweak_X_Table_LX21_Soft, true},
        {adblTweak_Y_Table_LX21, adblTweak_Y_Table_LX21_Soft, true},
        {adblTweak_X_Table_QA, adblTweak_X_Table_QA_Soft, true},
        {adblTweak_Y_Table_QA, adblTweak_Y_Table_QA_Soft, true},
        {adblTweak_X_Table_QB, adblTweak_X_Table_QB_Soft, true},
        {adblTweak_Y_Table_QB, adblTweak_Y_Table_QB_Soft, true},
        {adblTweak_X_Table_QA_New, adblTweak_X_Table_QA_New_Soft, false},
        {adblTweak_Y_Table_QA_New, adblTweak_Y_Table_QA_New_Soft, false},
    };
    // A pair marked same must have 0 differing entries; for QA_New a single differing entry, at
    // whatever index, is enough.
    for (const SoftPair& s : soft) {
        int differing = 0;
        for (int i = 0; i < kMaxMarks; ++i)
            differing += s.plain[i] != s.soft[i];
        EXPECT_EQ(differing == 0, s.same);
    }
}

}  // namespace
