#pragma once

#include <QPoint>

// The touch check that follows a calibration: the module injects a test touch at each of two
// targets of its touch space, the calibration window reports where each landed on the screen,
// and the distances between the two landings tell whether the module's coordinates come out
// stretched along x or along y. Pure; any thread.
namespace touch_check {

// The module's touch space: 0 to 4800 across the screen, 0 to 3000 down it.
constexpr int kSpaceWidth = 4800;
constexpr int kSpaceHeight = 3000;
// The two targets, in the touch space: 2800 apart in x and 1000 in y.
constexpr QPoint kTargets[2] = {QPoint(1000, 1000), QPoint(3800, 2000)};
// A measured distance within this fraction of the expected one needs no correction (14 in x,
// 5 in y): the touches land on whole screen pixels, a few touch units apart.
constexpr double kTolerance = 0.005;
// Longest wait for each test touch, in ms: the module answers within a few report times.
constexpr int kTimeoutMs = 1000;

// Modes of CMD_SET_FIX_COORD_RATIO.
enum Mode : int {
    kNoCorrection = 0,  // ratio 0.0
    kCorrectX = 1,
    kCorrectY = 2,
};

struct CoordRatio {
    int mode = kNoCorrection;
    double ratio = 0.0;
};

// The correction of the two measured landings (screen pixels, in the order of kTargets) on a
// windowWidth x windowHeight calibration window (both above 0). An axis off by more than the
// tolerance is corrected; when both are, the one whose measured-to-expected ratio is larger (y on
// a tie). Landings at one height would give an infinite y ratio: no correction then.
CoordRatio decideCoordRatio(const QPoint measured[2], int windowWidth, int windowHeight);

}  // namespace touch_check
