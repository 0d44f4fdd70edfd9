// The twelve sort maps of the manual stage: the given examples, each map a permutation of its
// grid, and the pairing each mounting makes.
#include "T3SetupCtrl/control/SortPointMaps.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

using namespace sort_maps;

namespace {

// Holds the map by reference, because a test below compares the address of its data with what
// sortMapOf returns; a copy would fail there.
struct MapCase {
    const char* name;
    const SortMap& map;
    Family family;
    int ceiling, rear;
};

const MapCase kMaps[] = {
    {"MC_16_Table_Front", idxMap_MC_16_Table_Front, Family::MC_16, 0, 0},
    {"MC_16_Table_Rear", idxMap_MC_16_Table_Rear, Family::MC_16, 0, 1},
    {"MC_16_Ceiling_Front", idxMap_MC_16_Ceiling_Front, Family::MC_16, 1, 0},
    {"MC_16_Ceiling_Rear", idxMap_MC_16_Ceiling_Rear, Family::MC_16, 1, 1},
    {"MC_25_Table_Front", idxMap_MC_25_Table_Front, Family::MC_25, 0, 0},
    {"MC_25_Table_Rear", idxMap_MC_25_Table_Rear, Family::MC_25, 0, 1},
    {"MC_25_Ceiling_Front", idxMap_MC_25_Ceiling_Front, Family::MC_25, 1, 0},
    {"MC_25_Ceiling_Rear", idxMap_MC_25_Ceiling_Rear, Family::MC_25, 1, 1},
    {"SemiAutoCalib_Table_Front", idxMap_SemiAutoCalib_Table_Front, Family::SemiAutoCalib, 0, 0},
    {"SemiAutoCalib_Table_Rear", idxMap_SemiAutoCalib_Table_Rear, Family::SemiAutoCalib, 0, 1},
    {"SemiAutoCalib_Ceiling_Front", idxMap_SemiAutoCalib_Ceiling_Front, Family::SemiAutoCalib, 1, 0},
    {"SemiAutoCalib_Ceiling_Rear", idxMap_SemiAutoCalib_Ceiling_Rear, Family::SemiAutoCalib, 1, 1},
};

// count must not exceed the map's size, as nothing here checks it.
std::vector<int> firstEntries(const SortMap& map, int count)
{
    return std::vector<int>(map.begin(), map.begin() + count);
}

}  // namespace

TEST(SortPointMaps, BeginAsGiven)
{
    // The index runs along the window's rows, the value down the module's columns: index 1 is row
    // 0, column 1, so 4 * 1 + 0 = 4, and index 4 is row 1, column 0, so 1.
    EXPECT_EQ(firstEntries(idxMap_MC_16_Table_Front, 6), (std::vector<int>{0, 4, 8, 12, 1, 5}));
    EXPECT_EQ(firstEntries(idxMap_MC_16_Table_Rear, 5), (std::vector<int>{12, 8, 4, 0, 13}));
    EXPECT_EQ(firstEntries(idxMap_SemiAutoCalib_Ceiling_Front, 6), (std::vector<int>{19, 15, 11, 7, 3, 18}));
}

TEST(SortPointMaps, EachIsAPermutationOfItsGridWithTheRestZero)
{
    for (const MapCase& c : kMaps) {
        SCOPED_TRACE(c.name);
        const Grid grid = gridOf(c.family);
        const int used = grid.rows * grid.columns;
        std::vector<int> entries = firstEntries(c.map, used);
        // Sorted entries equal to 0..used-1 rule out duplicates, gaps and out-of-range values in
        // one comparison.
        std::sort(entries.begin(), entries.end());
        std::vector<int> all(static_cast<size_t>(used));
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(entries, all);
        for (int i = used; i < kEntries; ++i)
            EXPECT_EQ(c.map[static_cast<size_t>(i)], 0) << "entry " << i;
        // Compares pointers, so the lookup must return this very table and not one with equal
        // contents.
        EXPECT_EQ(sortMapOf(c.family, c.ceiling, c.rear), c.map.data());
    }
}

// Window mark (row a, column b) pairs with the module's point of the mark at the turned or
// mirrored place, listed column by column: rows x column + row.
TEST(SortPointMaps, PairTheMarkTheMountingTurnedOrMirrored)
{
    for (const MapCase& c : kMaps) {
        SCOPED_TRACE(c.name);
        const Grid g = gridOf(c.family);
        for (int a = 0; a < g.rows; ++a) {
            for (int b = 0; b < g.columns; ++b) {
                const int row = c.ceiling ? g.rows - 1 - a : a;
                // Ceiling and rear each reverse the columns, so together they cancel and only the
                // rows stay reversed. In the 16-mark grid with both set, mark (0, 1) becomes row
                // 3, column 1, which gives 4 * 1 + 3 = 7.
                const int column = c.ceiling != c.rear ? g.columns - 1 - b : b;
                // The index steps by columns but the value by rows; swapping them would go
                // unnoticed in the square grids and fail only in the 4 by 5 one.
                EXPECT_EQ(c.map[static_cast<size_t>(a * g.columns + b)], g.rows * column + row)
                    << "mark " << a << ", " << b;
            }
        }
    }
    // The rear table mounting of the 16-mark grid in its own words.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(idxMap_MC_16_Table_Rear[static_cast<size_t>(4 * a + b)], 4 * (3 - b) + a);
}

TEST(SortPointMaps, FamilyByRunAndMarkCount)
{
    // With the first argument true the mark count does not matter; with it false, only a count
    // that has a grid gives a family, and 0 or 20 gives an empty optional.
    EXPECT_EQ(familyOf(true, 16), Family::SemiAutoCalib);
    EXPECT_EQ(familyOf(true, 0), Family::SemiAutoCalib);
    EXPECT_EQ(familyOf(false, 16), Family::MC_16);
    EXPECT_EQ(familyOf(false, 25), Family::MC_25);
    EXPECT_FALSE(familyOf(false, 0).has_value());
    EXPECT_FALSE(familyOf(false, 20).has_value());
    // These values are all non-zero, so a lookup that merely tested the flag for truth would take
    // them as 1; either flag outside 0 and 1 must give null.
    for (const int flag : {-1, 2, 255}) {
        EXPECT_EQ(sortMapOf(Family::MC_16, flag, 0), nullptr);
        EXPECT_EQ(sortMapOf(Family::SemiAutoCalib, 0, flag), nullptr);
    }
}
