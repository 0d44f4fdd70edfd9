/*
 * Picks a precomputed sort map in two steps: familyOf turns the kind of run into a family, and
 * sortMapOf selects that family's map by mounting. The returned pointer refers to a constant with
 * static storage, so callers never free it.
 */
#include "T3SetupCtrl/control/SortPointMaps.h"

namespace sort_maps {

namespace {

// The maps of a family by mounting, indexed by ceiling x 2 + rear.
using Mountings = std::array<const SortMap*, 4>;

// The entry order carries the meaning: a rear table mount is 0 x 2 + 1 = 1, a front ceiling mount
// 2.
constexpr Mountings kMC16 = {&idxMap_MC_16_Table_Front, &idxMap_MC_16_Table_Rear, &idxMap_MC_16_Ceiling_Front,
                             &idxMap_MC_16_Ceiling_Rear};
constexpr Mountings kMC25 = {&idxMap_MC_25_Table_Front, &idxMap_MC_25_Table_Rear, &idxMap_MC_25_Ceiling_Front,
                             &idxMap_MC_25_Ceiling_Rear};
constexpr Mountings kSemiAutoCalib = {&idxMap_SemiAutoCalib_Table_Front, &idxMap_SemiAutoCalib_Table_Rear,
                                      &idxMap_SemiAutoCalib_Ceiling_Front, &idxMap_SemiAutoCalib_Ceiling_Rear};

bool isFlag(int value)
{
    return value == 0 || value == 1;
}

}  // namespace

std::optional<Family> familyOf(bool semiAuto, int manualMarks)
{
    if (semiAuto)
        return Family::SemiAutoCalib;
    if (manualMarks == kGridMC16.rows * kGridMC16.columns)
        return Family::MC_16;
    if (manualMarks == kGridMC25.rows * kGridMC25.columns)
        return Family::MC_25;
    return std::nullopt;
}

const int* sortMapOf(Family family, int ceiling, int rear)
{
    // Keeps the index within 0 to 3; a ceiling of 2 would already give 4.
    if (!isFlag(ceiling) || !isFlag(rear))
        return nullptr;
    const Mountings& maps = family == Family::MC_16 ? kMC16 : family == Family::MC_25 ? kMC25 : kSemiAutoCalib;
    return maps[static_cast<size_t>(ceiling * 2 + rear)]->data();
}

}  // namespace sort_maps
