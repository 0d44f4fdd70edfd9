#pragma once

#include "setup-older/engine/ACResultBlock.h"

#include <QPointF>

#include <opencv2/core/types.hpp>

#include <vector>

// What the recognition expects of the camera's view, by projector resolution: the outline in
// which discs may lie, where the centre discs appear, the module's fixed lens and the per-disc
// point offsets. All positions are camera pixels of the 1280 x 720 images. Constant data.
namespace older {

constexpr int kValidRegionVertices = 16;
constexpr int kCentrePatterns[6] = {5, 6, 9, 10, 13, 14};

struct ResolutionReference {
    cv::Point validRegion[kValidRegionVertices];  // standard outline, vertices in drawing order
    QPointF centres[kPatternCount];               // standard centre-disc positions; (0, 0) elsewhere
    double lens[5];                               // fixed radial part: cx, cy, k1, k2, k3
    const double* tweakX;                         // [16] point offsets added to the found centres
    const double* tweakY;                         // [16]
};

// The FHD data for resolution type 3 (RESOLUTION_FHD), the WXGA data for every other value.
// Any thread.
const ResolutionReference& resolutionReference(int resolutionType);

// The run's reference data, set by the recognition entry from eResolutionType at the start of
// every run and kept until the next: one 16-point polygon, and the six centre-disc positions.
extern std::vector<std::vector<cv::Point>> g_vStdValidRegion;
extern QPointF g_ptStdCenterPattern[kPatternCount];
// Sets both from the resolution type. GUI thread.
void setReferenceData(int resolutionType);

}  // namespace older
