#pragma once

#include "simulator/CameraModel.h"

#include <opencv2/core.hpp>

namespace simulator {

// What the module's camera is set to when it takes an image.
struct CameraSettings {
    unsigned short gain = 0x0100;  // sensor gain from 0x350A (high) and 0x350B (low); 256 = unity
    int binning = 0;               // CMD_SET_MONO_BIN mode of the live view
    int imageReverse = 0;          // CMD_SET_IMAGE_REVERSE value
};

// Where the simulated module gets its images: the camera model, or a fixed picture in tests.
// Called on the module's worker thread only, one call at a time.
class ModuleImageSource {
public:
    virtual ~ModuleImageSource() = default;
    // A 1280 x 720 CV_8UC1 exposure for the capture of kind 101 (black), 102 (white) or
    // 103 (pattern), taken now. An image of another size or type is not used (the module keeps
    // a black capture).
    virtual cv::Mat capture(int kind, const CameraSettings& settings) = 0;
    // A 640 x 360 CV_8UC1 live frame taken now; an image of another size or type is not used
    // (the module sends a black frame).
    virtual cv::Mat liveFrame(const CameraSettings& settings) = 0;
    // The camera's ground truth when it looks at a window of this size: the map from its pixels
    // to window pixels that its images are rendered through. False for a source without a
    // camera model (a fixed picture), and for an empty size when the view follows the window.
    virtual bool groundTruth(cv::Size /*window*/, CameraModel* /*model*/) const { return false; }
    // The host told the module the resolution (eResolution) of the projector that shows the
    // screen; a camera whose view follows the screen looks at that projector from now on.
    virtual void setProjectorResolution(int /*resolution*/) {}
};

} // namespace simulator
