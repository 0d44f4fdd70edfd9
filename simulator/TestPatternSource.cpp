/*
 * Computes a repeatable noise picture in which each pixel depends only on the size, its position,
 * the seed and the gain. A capture uses its kind as the seed and a live frame its binning.
 */
#include "simulator/TestPatternSource.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <algorithm>
#include <cstdint>

namespace simulator {

namespace {

// A small integer hash: neighbouring positions give unrelated values.
std::uint32_t mix(std::uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

} // namespace

cv::Mat TestPatternSource::render(int width, int height, int seed, unsigned short gain)
{
    cv::Mat image(height, width, CV_8UC1);
    const std::uint32_t salt = mix(static_cast<std::uint32_t>(seed));
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image.ptr<unsigned char>(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t base = mix(salt ^ static_cast<std::uint32_t>(y * width + x)) & 0x7F;
            // The base is at most 127, so unity gain never clips. The limit comes before the
            // narrowing: 100 at gain 0x0200 gives 200, while 127 at 0x0300 gives 381 and is held
            // at 255 instead of wrapping.
            row[x] = static_cast<unsigned char>(std::min<std::uint32_t>(255, base * gain / kUnityGain));
        }
    }
    return image;
}

cv::Mat TestPatternSource::capture(int kind, const CameraSettings& settings)
{
    return render(ModuleProtocol::kCaptureWidth, ModuleProtocol::kCaptureHeight, kind, settings.gain);
}

cv::Mat TestPatternSource::liveFrame(const CameraSettings& settings)
{
    return render(ModuleProtocol::kLiveWidth, ModuleProtocol::kLiveHeight, settings.binning, settings.gain);
}

} // namespace simulator
