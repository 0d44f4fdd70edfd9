// The centre discs' relative-position check under the four aspect modes, and the grid boxes.
#include "setup-older/engine/CentrePatterns.h"

#include "T3SetupCtrl/link/T3Types.h"
#include "setup-older/engine/PatternGrid.h"
#include "setup-older/engine/ReferenceData.h"

#include <gtest/gtest.h>

namespace {

struct Aspect {
    const char* name;
    double ratio;           // g_diffRatio
    double scaleX, scaleY;  // the standard positions scaled about disc 5 by these
    int firstMode;          // the first of modes 1 to 4 that passes; 0 for none
};

const Aspect kAspects[] = {
    {"same aspect", 1.0, 1.0, 1.0, 1},
    {"4:3 window on a 16:10 projector, squeezed in x", 1.2, 1.0 / 1.2, 1.0, 3},
    {"16:9 window on a 16:10 projector, squeezed in y", 0.9, 1.0, 0.9, 2},
    {"squeezed in both (mode 4)", 1.2, 1.0 / 1.2, 1.2, 4},
    {"squeezed by half: no mode", 1.0, 0.5, 1.0, 0},
};

}  // namespace

TEST(OlderCentrePatterns, RelativePositionsPassTheModeOfTheirAspect)
{
    older::setReferenceData(RESOLUTION_WXGA);
    for (const Aspect& a : kAspects) {
        SCOPED_TRACE(a.name);
        older::g_diffRatio = a.ratio;
        QVector<QPointF> candidates[older::kPatternCount];
        const QPointF origin = older::g_ptStdCenterPattern[5];
        for (int i : older::kCentrePatterns) {
            const QPointF d = older::g_ptStdCenterPattern[i] - origin;
            // Off by up to 19 px at the farthest disc: still inside the tolerance.
            candidates[i].append(origin + QPointF(d.x() * a.scaleX + (i == 14 ? 9.5 : 0.0), d.y() * a.scaleY));
        }
        int first = 0;
        for (int mode = 4; mode >= 1; --mode)
            first = older::checkCenterPatternRelativePostion(candidates, mode) ? mode : first;
        EXPECT_EQ(first, a.firstMode);
    }
}

TEST(OlderCentrePatterns, GridBoxesIncludeTheirEdgesAndTheLowerIndexWins)
{
    const cv::Rect rect(0, 0, 1000, 500);
    // Index 0 spans x 120 to 300, y 25 to 110; index 1 starts at x 340.
    EXPECT_EQ(older::SortPoint_New(rect, 120.0, 25.0), 0);
    EXPECT_EQ(older::SortPoint_New(rect, 300.0, 110.0), 0);
    EXPECT_EQ(older::SortPoint_New(rect, 119.9, 50.0), -1);
    // x 300 to 340 at y 50 is in no box; y 110 is the shared edge of index 4 (from 0.22) and 0.
    EXPECT_EQ(older::SortPoint_New(rect, 320.0, 50.0), -1);
    EXPECT_EQ(older::SortPoint_New(rect, 150.0, 110.0), 0);
    EXPECT_EQ(older::SortPoint_New(rect, 150.0, 111.0), 4);
    EXPECT_TRUE(older::isCenterPattern(5) && older::isCenterPattern(14) && !older::isCenterPattern(4));
    EXPECT_TRUE(older::isFarCornerPattern(0) && older::isFarCornerPattern(3) && !older::isFarCornerPattern(12));
}
