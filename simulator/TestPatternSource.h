#pragma once

#include "simulator/ModuleImageSource.h"

namespace simulator {

// A fixed picture for the module's camera when no camera model is plugged in: every pixel a
// different-looking value of its position and the capture kind, scaled by the gain, so that a
// byte placed at the wrong offset or taken from the wrong capture shows at once.
class TestPatternSource : public ModuleImageSource {
public:
    // Gain at which the picture is unscaled (the sensor's unity gain).
    static constexpr unsigned short kUnityGain = 0x0100;

    cv::Mat capture(int kind, const CameraSettings& settings) override;
    cv::Mat liveFrame(const CameraSettings& settings) override;

    // The picture of width x height for a seed, as capture and liveFrame render it.
    static cv::Mat render(int width, int height, int seed, unsigned short gain);
};

} // namespace simulator
