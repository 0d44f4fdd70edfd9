#pragma once

#include "T3SetupCtrl/engine/MarkerRefinement.h"

// The sample of a camera grid whose forward image lies nearest a window point: the samples are
// (xs[i], ys[j]), scanned row by row (j outer, i inner), and the result is the first sample in
// that order with the smallest squared window distance, compared strictly below the largest
// double, exactly as a scan of every sample finds it. Blocks of samples that provably lie further
// than the best found so far are left out: their distance is bounded from below over the block's
// box by interval arithmetic on the model, widened by a bound on the rounding of each sample's
// evaluation. Models whose bounds are not finite are scanned in full. Pure; any thread.
struct NearestSample {
    bool found = false;   // false when no sample's distance is below the largest double
    int column = -1;      // i
    int row = -1;         // j
    double distance = 0;  // squared window pixels, when found
};
NearestSample nearestSample(const ForwardMarkerModel& model, double X, double Y, const double* xs, int nx,
                            const double* ys, int ny);
// The same by evaluating every sample: the reference that nearestSample equals.
NearestSample nearestSampleByFullScan(const ForwardMarkerModel& model, double X, double Y, const double* xs, int nx,
                                      const double* ys, int ny);
