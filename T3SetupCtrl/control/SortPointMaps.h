#pragma once

#include <array>
#include <optional>

// The sort maps of a manual stage. The module lists its points by the mark index it was asked
// for, which follows the calibration window's order (column by column); a fit wants them in row
// order, paired with the marks as the auto-calibration pattern pairs ids with grid positions:
// ceiling mount turns the grid by 180 degrees, rear projection mirrors it left to right.
//
// Entry i of a map (i = row x columns + column, row order) is the index of the module's point
// that pairs with window mark i; only the first rows x columns of its 28 entries are used, the
// rest are 0. Each map is a permutation of 0 to rows x columns - 1. Pure data; any thread.

namespace sort_maps {

inline constexpr int kEntries = 28;
using SortMap = std::array<int, kEntries>;

// The grid of a family of maps.
struct Grid {
    int rows;
    int columns;
};

// Entry i, with a = i / columns and b = i mod columns, is rows x b' + a', where a' is a turned
// (rows - 1 - a) when flipRows and b' is b mirrored (columns - 1 - b) when flipColumns.
constexpr SortMap makeSortMap(Grid grid, bool flipRows, bool flipColumns)
{
    SortMap map{};
    for (int i = 0; i < grid.rows * grid.columns; ++i) {
        const int a = i / grid.columns;
        const int b = i % grid.columns;
        const int row = flipRows ? grid.rows - 1 - a : a;
        const int column = flipColumns ? grid.columns - 1 - b : b;
        map[static_cast<size_t>(i)] = grid.rows * column + row;
    }
    return map;
}

// The families: the manual grids of 16 and 25 marks and the tuning stage's 20 auto marks.
enum class Family { MC_16, MC_25, SemiAutoCalib };
inline constexpr Grid kGridMC16{4, 4};
inline constexpr Grid kGridMC25{5, 5};
inline constexpr Grid kGridSemiAutoCalib{4, 5};

// The grid of a family.
constexpr Grid gridOf(Family family)
{
    return family == Family::MC_16 ? kGridMC16 : family == Family::MC_25 ? kGridMC25 : kGridSemiAutoCalib;
}

// The family of a run: the tuning stage's, or the manual grid of manualMarks (16 or 25); none
// for any other manual mark count.
std::optional<Family> familyOf(bool semiAuto, int manualMarks);

// The map of a family for a mounting (ceiling and rear each 0 or 1); null for any other values.
const int* sortMapOf(Family family, int ceiling, int rear);

}  // namespace sort_maps

// The twelve maps, by family and mounting: Table_Front (ceiling 0, rear 0), Table_Rear (0, 1),
// Ceiling_Front (1, 0) and Ceiling_Rear (1, 1).
inline constexpr sort_maps::SortMap idxMap_MC_16_Table_Front =
    sort_maps::makeSortMap(sort_maps::kGridMC16, false, false);
inline constexpr sort_maps::SortMap idxMap_MC_16_Table_Rear = sort_maps::makeSortMap(sort_maps::kGridMC16, false, true);
inline constexpr sort_maps::SortMap idxMap_MC_16_Ceiling_Front =
    sort_maps::makeSortMap(sort_maps::kGridMC16, true, true);
inline constexpr sort_maps::SortMap idxMap_MC_16_Ceiling_Rear =
    sort_maps::makeSortMap(sort_maps::kGridMC16, true, false);
inline constexpr sort_maps::SortMap idxMap_MC_25_Table_Front =
    sort_maps::makeSortMap(sort_maps::kGridMC25, false, false);
inline constexpr sort_maps::SortMap idxMap_MC_25_Table_Rear = sort_maps::makeSortMap(sort_maps::kGridMC25, false, true);
inline constexpr sort_maps::SortMap idxMap_MC_25_Ceiling_Front =
    sort_maps::makeSortMap(sort_maps::kGridMC25, true, true);
inline constexpr sort_maps::SortMap idxMap_MC_25_Ceiling_Rear =
    sort_maps::makeSortMap(sort_maps::kGridMC25, true, false);
inline constexpr sort_maps::SortMap idxMap_SemiAutoCalib_Table_Front =
    sort_maps::makeSortMap(sort_maps::kGridSemiAutoCalib, false, false);
inline constexpr sort_maps::SortMap idxMap_SemiAutoCalib_Table_Rear =
    sort_maps::makeSortMap(sort_maps::kGridSemiAutoCalib, false, true);
inline constexpr sort_maps::SortMap idxMap_SemiAutoCalib_Ceiling_Front =
    sort_maps::makeSortMap(sort_maps::kGridSemiAutoCalib, true, true);
inline constexpr sort_maps::SortMap idxMap_SemiAutoCalib_Ceiling_Rear =
    sort_maps::makeSortMap(sort_maps::kGridSemiAutoCalib, true, false);
