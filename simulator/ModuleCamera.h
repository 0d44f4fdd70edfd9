#pragma once

#include "simulator/CameraModel.h"
#include "simulator/ModuleImageSource.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>

namespace simulator {

class SceneSource;

// The newer module's standard view of a window (CameraModel::standard): the same before any
// projector. Pure; any thread.
CameraModel newerStandardView(cv::Size window, int projectorResolution);

// How the infrared camera renders what it sees. Grey levels are those of the 8-bit output at the
// neutral gain 256 in the centre of the view; the gain scales every level but the noise.
struct CameraLook {
    // Level of a black scene pixel on the screen: the projector's black still lights the screen.
    double projectorBlack = 24.0;
    // Level of a white (255) scene pixel; scene values in between are linear.
    double projectorWhite = 200.0;
    // Room light seen everywhere, on and off the screen.
    double ambient = 8.0;
    // Lens fall-off (cos^4 law about the lens centre): brightness at 734 px (the half-diagonal of
    // the image) relative to the centre; 1 = no fall-off. 0.6 is typical of a wide-angle lens.
    double cornerBrightness = 0.6;
    // Optical blur, Gaussian sigma in camera pixels; 0 = none. 0.7 px softens edges over ~2 px.
    double blurSigma = 0.7;
    // Sensor noise, Gaussian sigma in output grey levels (added after the gain); 0 = none.
    double noiseSigma = 1.0;
    // Seed of the noise: the same seed gives the same sequence of images.
    std::uint64_t seed = 1;
};

// The simulated module's camera: renders 1280 x 720 captures and 640 x 360 live frames of a
// scene (the window image) through a CameraModel. Each camera pixel samples the scene at the
// window point it sees (tables built once per model and scene size; bilinear); what lies off the
// screen is the dark room. Then projector levels, ambient light, fall-off, blur, gain and noise.
// Not thread-safe: one thread at a time (the module's worker thread, or a test).
class ModuleCamera : public ModuleImageSource {
public:
    static constexpr int kWidth = CameraModel::kCameraWidth;
    static constexpr int kHeight = CameraModel::kCameraHeight;
    static constexpr int kLiveWidth = kWidth / 2;
    static constexpr int kLiveHeight = kHeight / 2;
    // Sensor gain from registers 0x350A (high) and 0x350B (low): 10 bits, 256 = unity; values
    // outside 16..1023 are clamped.
    static constexpr int kNeutralGain = 256;
    static constexpr int kMinGain = 16;
    static constexpr int kMaxGain = 1023;

    // Live-view binning, the CMD_SET_MONO_BIN mode: each live pixel from 2 x 2 capture pixels.
    enum Binning {
        kBinAverage = 0,  // mean of the 2 x 2 block
        kBinSum = 1,      // sum of the 2 x 2 block, saturated at 255 (four times brighter)
        kBinSkip = 2,     // the top-left pixel of each block (every other row and column)
    };

    // The view of a camera that follows the screen: its model for a window of this size before a
    // projector of this resolution (eResolution, 0 until the host tells one).
    using StandardView = CameraModel (*)(cv::Size window, int projectorResolution);

    // A camera with the newer module's standard view (CameraModel::standard) of whatever scene it
    // is shown: the model follows the scene's size (1280 x 800 until the first scene).
    explicit ModuleCamera(const CameraLook& look = CameraLook());
    // The same with another standard view, such as the older module's (olderStandardView).
    explicit ModuleCamera(StandardView view, const CameraLook& look = CameraLook());
    // A camera with a fixed model; the model maps camera pixels to pixels of the scene, so it
    // must be built for the size of the scenes the camera will see.
    explicit ModuleCamera(const CameraModel& model, const CameraLook& look = CameraLook());

    // Replacing the model (fixed from then on) or the look rebuilds the tables at the next
    // image; a new look restarts the noise from its seed.
    void setModel(const CameraModel& model);
    void setLook(const CameraLook& look);
    const CameraModel& model() const { return m_model; }
    // The model it renders a window of this size through: the fixed one, or the standard view.
    bool groundTruth(cv::Size window, CameraModel* model) const override;
    // A camera that follows the screen takes its standard view before this projector from the
    // next image on; a fixed model stays.
    void setProjectorResolution(int resolution) override;
    const CameraLook& look() const { return m_look; }

    // Where capture() and liveFrame() take their scene from; null = the dark room.
    void setSceneSource(std::shared_ptr<SceneSource> source);

    // Renders one 1280 x 720 CV_8UC1 capture of `scene` into `capture` (reallocated only when it
    // is not already 1280 x 720 CV_8UC1). An empty scene is the dark room. Returns false and
    // leaves `capture` alone when the scene is not empty and not CV_8UC1.
    bool render(const cv::Mat& scene, int gain, cv::Mat& capture);
    // Renders a 640 x 360 CV_8UC1 live frame: one capture, binned by `binning` (0..2).
    // Returns false and leaves `frame` alone for another binning mode or a bad scene.
    bool renderLive(const cv::Mat& scene, int gain, int binning, cv::Mat& frame);

    // ModuleImageSource, from the scene source: a fresh image each call (kind does not change
    // the rendering: the scene shows what the window paints). An empty image on failure.
    cv::Mat capture(int kind, const CameraSettings& settings) override;
    cv::Mat liveFrame(const CameraSettings& settings) override;

private:
    // Noise is read from a field drawn once per look, at a random offset of up to this many
    // pixels in x and y per image: 64 x 64 different, pixel-wise independent fields, and the
    // drawing cost (the bulk of a render if done per image) is paid once.
    static constexpr int kNoiseSlack = 64;

    void buildViewTables();
    void buildSceneTables(cv::Size sceneSize);
    void buildNoiseField();
    void blur(const cv::Mat& in, cv::Mat& out) const;
    // noiseOffsets gives the image's offset into the noise field.
    void renderLevels(const cv::Mat& scene, int gain, cv::RNG& noiseOffsets);

    CameraModel m_model;
    StandardView m_view;  // the view of each new scene size and projector; null: m_model is fixed
    int m_projector = 0;  // eResolution of the projector the host told
    CameraLook m_look;
    std::shared_ptr<SceneSource> m_source;
    cv::RNG m_rng;  // draws the noise field
    // Where each image reads the noise field: captures and live frames have streams of their own,
    // so that a capture's noise does not depend on how many live frames came before it, and a
    // calibration repeats exactly however long the live view ran.
    cv::RNG m_captureOffsets;
    cv::RNG m_liveOffsets;

    // Per model and look: lens fall-off per camera pixel, the level per scene grey value and the
    // room's level (fall-off included).
    bool m_viewValid = false;
    cv::Mat m_fallOff;       // CV_32FC1, 1 at the lens centre
    cv::Mat m_gainPerValue;  // CV_32FC1
    cv::Mat m_ambientLevel;  // CV_32FC1
    // Per look: the pre-drawn noise, (720 + slack) x (1280 + slack) CV_32FC1.
    cv::Mat m_noiseField;
    // Per model, look and scene size: where each camera pixel samples the scene, and the level
    // of a black scene pixel there (room light plus projector black where the screen is, blurred).
    cv::Size m_sceneSize;
    cv::Mat m_mapX, m_mapY;  // CV_32FC1 window coordinates; off the scene where no window point
    cv::Mat m_blackLevel;    // CV_32FC1
    // Work buffers of one image, reused.
    cv::Mat m_sampled;  // CV_8UC1 scene seen by each camera pixel
    cv::Mat m_blurred;  // CV_8UC1 the same through the optics
    cv::Mat m_levels;   // CV_32FC1 final levels before saturation
    cv::Mat m_frame;    // CV_8UC1 capture behind the skip binning
    cv::Mat m_binned;   // CV_32FC1 live frame before saturation
};

} // namespace simulator
