/*
 * Holds one constant record per projector resolution and copies the parts a run needs into two
 * globals. resolutionReference picks the record, and setReferenceData uses it to refill the
 * outline and the centre-disc positions. Callers can also read the lens and the point offsets
 * straight from the record.
 */
#include "setup-older/engine/ReferenceData.h"

#include "T3SetupCtrl/link/T3Types.h"

#include <algorithm>
#include <iterator>

namespace older {

namespace {

// clang-format off
// Point offsets, camera pixels; both resolutions share the X offsets.
constexpr double kTweakX[kPatternCount] = {-1.7, -0.3, 0.5, 2.5, -2.2, -0.6, 1.0, 3.3,
                                           -3.0, -0.7, 1.0, 3.9, -3.6, -0.4, 2.0, 4.4};
constexpr double kTweakYFhd[kPatternCount] = {-2.5, -3.0, -3.0, -2.3, -2.1, -2.5, -2.5, -1.9,
                                              -1.5, -2.5, -2.5, -1.7, -0.7, -0.7, -1.0, -1.3};
constexpr double kTweakYWxga[kPatternCount] = {-2.5, -3.0, -3.0, -2.3, -2.1, -1.9, -1.9, -1.9,
                                               -1.5, -2.1, -2.0, -1.7, -0.7, -0.7, -1.0, -1.3};

// The outline runs along the top edge, down the right side, back along the bottom and up the left.
// Reordering vertices would make the polygon cross itself.
const ResolutionReference kFhd{
    {{212, 99}, {427, 39}, {610, 22}, {825, 44}, {1016, 103}, {1070, 185}, {1121, 303}, {1170, 445},
     {1191, 543}, {901, 540}, {639, 538}, {348, 537}, {33, 538}, {68, 399}, {106, 292}, {165, 168}},
    {{}, {}, {}, {}, {}, {444.0, 142.31}, {776.26, 142.59}, {}, {}, {409.57, 260.42}, {805.4, 261.44}, {}, {},
     {373.58, 439.16}, {835.89, 441.55}, {}},
    {621.5199, 548.5015, 1.105061e-06, -3.155993e-13, 6.451592e-18},
    kTweakX,
    kTweakYFhd,
};

const ResolutionReference kWxga{
    {{227, 109}, {408, 59}, {608, 39}, {837, 64}, {1010, 118}, {1070, 209}, {1119, 321}, {1164, 457},
     {1193, 610}, {905, 625}, {623, 631}, {322, 620}, {35, 601}, {61, 467}, {105, 335}, {157, 215}},
    {{}, {}, {}, {}, {}, {456.9, 165.78}, {783.84, 169.09}, {}, {}, {421.59, 304.25}, {817.98, 307.85}, {}, {},
     {386.34, 519.14}, {850.68, 522.47}, {}},
    {608.841, 564.5465, 1.292588e-06, -1.271035e-12, 7.788625e-18},
    kTweakX,
    kTweakYWxga,
};
// clang-format on

}  // namespace

std::vector<std::vector<cv::Point>> g_vStdValidRegion;
QPointF g_ptStdCenterPattern[kPatternCount];

const ResolutionReference& resolutionReference(int resolutionType)
{
    return resolutionType == RESOLUTION_FHD ? kFhd : kWxga;
}

void setReferenceData(int resolutionType)
{
    const ResolutionReference& ref = resolutionReference(resolutionType);
    // emplace_back appends, so without clearing, a second run would leave two polygons instead of
    // one.
    g_vStdValidRegion.clear();
    g_vStdValidRegion.emplace_back(std::begin(ref.validRegion), std::end(ref.validRegion));
    for (int i : kCentrePatterns)
        g_ptStdCenterPattern[i] = ref.centres[i];
}

}  // namespace older
