#pragma once

#include "T3SetupCtrl/engine/CvPoints.h"
#include "simulator/CameraModel.h"
#include "simulator/ModuleCamera.h"

#include <opencv2/core/mat.hpp>

#include <functional>

// Test fixtures of the recognition: the auto-calibration pattern as the calibration window draws
// it, captured by the simulated module's camera and normalised as an auto calibration does.

// The auto layout of a w x h window into marks[25], and the window's picture of the pattern on it
// under the mounting (pattern_picture::paint: white ground, black marks, 8-bit grey).
cv::Mat drawWindowPattern(int w, int h, int ceiling, int rear, Point2D32f* marks);

// The black, white and pattern captures of a window scene (the pattern image's size) by the
// camera at neutral gain, normalised with AC_GeneratePatternResultImage.
cv::Mat normalisedCapture(simulator::ModuleCamera& camera, const cv::Mat& patternScene);

// The look of a clean capture: projector levels and blur as usual, no fall-off, no noise.
simulator::CameraLook cleanLook();

// How far a fitted camera-to-window model lies from a reference map, in window pixels, over the
// camera points (every 4th pixel) whose reference lies within the bounding box of the first
// markCount marks (span) and within the whole w x h window (screen).
struct MapError {
    double spanWorst = 0.0, spanRms = 0.0;
    double screenWorst = 0.0, screenRms = 0.0;
};
// reference(camera, &window) returns false where it has no value.
using ReferenceMap = std::function<bool(cv::Point2d, cv::Point2d*)>;
MapError compareWithReference(const double* fitted, const ReferenceMap& reference, int w, int h,
                              const Point2D32f* marks, int markCount = 20);

// The drawn grid position of mark id k under the mounting (ceiling turns, rear mirrors the ids).
int drawnPosition(int id, int ceiling, int rear);

// Where the camera `truth` (camera to screen) sees the mark of id k of the auto layout `marks`:
// at the grid position where the mounting drew it. (-1, -1) when no camera pixel sees it.
cv::Point2d trueCameraPoint(const simulator::CameraModel& truth, int ceiling, int rear, const Point2D32f* marks,
                            int id);
// The 13 parameters a fit on offset centres should find after a recognition run: the same fit on
// the true camera points of the ids that the run found (asCenterOfPatternsOrg of g_val), moved
// by the run's offsets (asPointTweak of g_val), against acWindow, from the run's homography.
void offsetTarget(const simulator::CameraModel& truth, int ceiling, int rear, const Point2D32f* marks, double* target);

// One auto calibration as the controller runs it on three captures: normalisation,
// clear_ac_result, setCalibInformation (no saved offsets), AC_CallFindPatternCenter,
// AC_CallCalcCalibParameter and calcYThreshold; with the wall time of each stage.
struct AutoCalibrationSetUp {
    int w, h;
    int lens, firmware;
    int ceiling, rear;
    int tableMode;
};
struct AutoCalibrationRun {
    double params[13] = {};
    int yThreshold = -1;
    double normaliseMs = 0, recogniseMs = 0, fitMs = 0, yThresholdMs = 0;
};
AutoCalibrationRun runAutoCalibration(const AutoCalibrationSetUp& setUp, const Point2D32f* marks, const cv::Mat& black,
                                      const cv::Mat& white, const cv::Mat& pattern);
// The three captures (black, white, pattern) of a window scene by the camera at neutral gain.
void captureSet(simulator::ModuleCamera& camera, const cv::Mat& patternScene, cv::Mat& black, cv::Mat& white,
                cv::Mat& pattern);
