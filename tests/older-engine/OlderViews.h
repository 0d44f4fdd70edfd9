#pragma once

// Test fixtures of the older recognition: how the older module's camera sees the projected
// screen (ground truth built from the recognition's own reference data, moved by a pose), the
// older window's disc pattern on it, and the two images the simulated older module makes of it.

#include "T3SetupCtrl/engine/CvPoints.h"
#include "simulator/CameraModel.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ResultImages.h"
#include "tests/engine/SyntheticPattern.h"

#include <opencv2/core/mat.hpp>

namespace older_views {

// How a module's mounting differs from the reference view: the six centre discs' standard camera
// positions turned by rotation (degrees) and scaled about their centroid, then moved (pixels).
struct Pose {
    double dx = 0.0, dy = 0.0;
    double rotation = 0.0;
    double scale = 1.0;
};

// The projected area of a projector resolution (eResolution): 16:9 for FHD, else 16:10.
cv::Size projectorSize(int resolution);
// The module's fixed lens of a resolution, moved off by shift (1 = a few pixels of centre and a
// few percent of each term), as one module's lens differs from the type's.
simulator::RadialLens moduleLens(int resolution, double shift);
// The camera's view of the whole projected area (projector pixels), table mount: the centre discs
// of the 16-disc layout appear at their standard positions moved by the pose.
simulator::CameraModel projectorView(int resolution, const simulator::RadialLens& lens, const Pose& pose);
// The view of a w x h window that the projector shows in its area: scaled to fit, centred, with
// its own aspect (bars left and right, or above and below, when the aspects differ).
simulator::CameraModel windowView(const simulator::CameraModel& projector, int resolution, int w, int h);

// A real older module's camera on a table before a WXGA projector that shows the whole w x h
// window: its fixed lens, a little off the type's, and its pose against the reference view.
simulator::CameraModel tableView(int w, int h);

// The view of the same window by a module mounted otherwise: hung from the ceiling above the
// screen it sees the window turned by 180 degrees, from behind a rear-projection screen mirrored
// left to right (the window's far row is then its bottom row, as the pattern draws it).
simulator::CameraModel mountedView(const simulator::CameraModel& table, int w, int h, int ceiling, int rear);

// Where the camera sees the area centroid of a disc of the window scene (8-bit, black on white)
// drawn about window point centre: the centroid, in camera pixels, of the camera region that
// sees the ideal disc with the drawn disc's centroid and area.
cv::Point2d discCentroid(const simulator::CameraModel& truth, const cv::Mat& scene, cv::Point2d centre);

// The older window's auto layout (device type 2) of a w x h window into marks[25], and its
// picture of the disc pattern (8-bit grey) under the mounting.
cv::Mat drawOlderPattern(int w, int h, int ceiling, Point2D32f* marks);
// The layout entry that the camera's grid index i shows under the mounting: ceiling mount turns
// the camera's image by 180 degrees, rear projection mirrors it left to right.
int drawnEntry(int i, int ceiling, int rear);

// The black, white and pattern captures of the scene by the camera, turned into the two images
// as the simulated older module prepares them.
simulator::ResultImages resultImages(simulator::ModuleCamera& camera, const cv::Mat& scene);

// The stored parameters params[13] of an older auto calibration of a w x h window, recognised
// under the mounting from the scene that `marks` (the auto layout) drew, held against two maps over
// the discs' span:
// - methodError: the map the method defines: the same fit on the true camera centroids of the
//   discs that the recognition found (older::g_val after the run), moved by the point offsets of
//   the resolution;
// - cameraError: the camera's own map, turned or mirrored like the grid indices under the
//   mounting (each mark two thirds of a pixel off its mirror image: the layout's +1/3).
MapError methodError(const double* params, const simulator::CameraModel& truth, int resolution, int ceiling,
                     int rear, const cv::Mat& scene, const Point2D32f* marks, int w, int h);
MapError cameraError(const double* params, const simulator::CameraModel& truth, int ceiling, int rear,
                     const Point2D32f* marks, int w, int h);

}  // namespace older_views
