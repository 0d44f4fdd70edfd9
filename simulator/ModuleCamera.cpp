/*
 * Renders what an infrared camera would see of a window image. An image request fetches the scene
 * and goes through renderLevels, which produces unrounded float levels that the callers then round
 * or bin to 8 bits. Costly tables are cached at two levels: the light per camera pixel, marked by
 * m_viewValid, and the sampling map with its black level, marked by m_sceneSize. Setters only
 * invalidate these marks, and the next image rebuilds what it needs. The scene tables use the
 * light tables, so those come first.
 */
#include "simulator/ModuleCamera.h"

#include "simulator/SceneSource.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace simulator {

namespace {

// Distance at which CameraLook::cornerBrightness applies, camera pixels: the half-diagonal.
const double kFallOffRadius = std::hypot(ModuleCamera::kWidth / 2.0, ModuleCamera::kHeight / 2.0);
// Map value for camera pixels that see no window point: far enough off any scene that bilinear
// sampling reads only the border, and small enough for OpenCV's fixed-point map conversion.
constexpr float kOffScene = -16.0f;

} // namespace

CameraModel newerStandardView(cv::Size window, int /*projectorResolution*/)
{
    return CameraModel::standard(window.width, window.height);
}

ModuleCamera::ModuleCamera(const CameraLook& look)
    : ModuleCamera(&newerStandardView, look)
{
}

// The view is called at once, so it must not be null. Three neighbouring seeds give the noise
// field, the captures and the live frames separate random streams.
ModuleCamera::ModuleCamera(StandardView view, const CameraLook& look)
    : m_model(view(cv::Size(1280, 800), 0))
    , m_view(view)
    , m_look(look)
    , m_rng(look.seed)
    , m_captureOffsets(look.seed + 1)
    , m_liveOffsets(look.seed + 2)
{
}

ModuleCamera::ModuleCamera(const CameraModel& model, const CameraLook& look)
    : m_model(model)
    , m_view(nullptr)
    , m_look(look)
    , m_rng(look.seed)
    , m_captureOffsets(look.seed + 1)
    , m_liveOffsets(look.seed + 2)
{
}

void ModuleCamera::setModel(const CameraModel& model)
{
    m_model = model;
    m_view = nullptr;
    m_viewValid = false;
    m_sceneSize = cv::Size();
}

bool ModuleCamera::groundTruth(cv::Size window, CameraModel* model) const
{
    if (m_view == nullptr) {
        *model = m_model;
        return true;
    }
    // Computed from the view itself rather than m_model, which may still belong to an earlier
    // scene size or projector. Windows under 2 pixels either way have no model.
    if (window.width < 2 || window.height < 2)
        return false;
    *model = m_view(window, m_projector);
    return true;
}

void ModuleCamera::setProjectorResolution(int resolution)
{
    if (m_view == nullptr || resolution == m_projector)
        return;
    m_projector = resolution;
    m_sceneSize = cv::Size();  // the next image takes the view before this projector
}

void ModuleCamera::setLook(const CameraLook& look)
{
    m_look = look;
    m_rng = cv::RNG(look.seed);
    m_captureOffsets = cv::RNG(look.seed + 1);
    m_liveOffsets = cv::RNG(look.seed + 2);
    // Released so that the next noisy image draws it again from the reseeded generator; a kept
    // field would carry the old sigma and seed.
    m_noiseField.release();
    m_viewValid = false;
    m_sceneSize = cv::Size();
}

void ModuleCamera::setSceneSource(std::shared_ptr<SceneSource> source)
{
    m_source = std::move(source);
}

void ModuleCamera::buildViewTables()
{
    // cos^4 fall-off of a pinhole with focal length f: (1 + r^2 / f^2)^-2; f chosen so that the
    // half-diagonal gets cornerBrightness.
    const double corner = std::clamp(m_look.cornerBrightness, 0.01, 1.0);
    // Solves the law for the corner. With 0.6, 1 / sqrt(0.6) - 1 is about 0.291, so at the
    // half-diagonal s is 1.291 and 1 / s^2 gives 0.6 again. The clamp above keeps the division
    // finite.
    const double inverseF2 = (1.0 / std::sqrt(corner) - 1.0) / (kFallOffRadius * kFallOffRadius);
    const RadialLens lens = m_model.lens();
    m_fallOff.create(kHeight, kWidth, CV_32FC1);
    for (int y = 0; y < kHeight; ++y) {
        float* row = m_fallOff.ptr<float>(y);
        for (int x = 0; x < kWidth; ++x) {
            const double r2 = (x - lens.cx) * (x - lens.cx) + (y - lens.cy) * (y - lens.cy);
            const double s = 1.0 + r2 * inverseF2;
            row[x] = float(1.0 / (s * s));
        }
    }
    // Only the rise above black is stored. By default that is 176 / 255 per grey value, so at the
    // lens centre a white pixel gives 176 + 24 + 8 = 208 and a black one 32.
    m_gainPerValue = m_fallOff * ((m_look.projectorWhite - m_look.projectorBlack) / 255.0);
    m_ambientLevel = m_fallOff * m_look.ambient;
    m_viewValid = true;
}

void ModuleCamera::buildSceneTables(cv::Size sceneSize)
{
    m_mapX.create(kHeight, kWidth, CV_32FC1);
    m_mapY.create(kHeight, kWidth, CV_32FC1);
    for (int y = 0; y < kHeight; ++y) {
        float* mx = m_mapX.ptr<float>(y);
        float* my = m_mapY.ptr<float>(y);
        for (int x = 0; x < kWidth; ++x) {
            const cv::Point2d w = m_model.cameraToWindow(cv::Point2d(x, y));
            // The margin keeps each point whose bilinear sample can still touch the scene, from -1
            // to the width or height, so screen edges fade instead of being cut.
            const bool near = w.x > -2.0 && w.x < sceneSize.width + 1.0 && w.y > -2.0 &&
                              w.y < sceneSize.height + 1.0;  // false for NaN too
            mx[x] = near ? float(w.x) : kOffScene;
            my[x] = near ? float(w.y) : kOffScene;
        }
    }
    // The screen's share of each camera pixel, with the same sampling as the scene itself.
    const cv::Mat screen(sceneSize, CV_8UC1, cv::Scalar(255));
    cv::Mat coverage;
    cv::remap(screen, coverage, m_mapX, m_mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    // Scales coverage to projector black: by default 255 becomes 24, and a pixel half on the
    // screen about 12.
    coverage.convertTo(coverage, CV_32FC1, m_look.projectorBlack / 255.0);
    blur(coverage, m_blackLevel);
    m_blackLevel = m_fallOff.mul(m_blackLevel) + m_ambientLevel;
    m_sceneSize = sceneSize;
}

void ModuleCamera::buildNoiseField()
{
    // The slack leaves room for offsets 0 to 63: row 719 shifted by 63 reads row 782 of 784.
    m_noiseField.create(kHeight + kNoiseSlack, kWidth + kNoiseSlack, CV_32FC1);
    m_rng.fill(m_noiseField, cv::RNG::NORMAL, 0.0, m_look.noiseSigma);
}

void ModuleCamera::blur(const cv::Mat& in, cv::Mat& out) const
{
    // An empty kernel size lets OpenCV derive it from sigma. Replicated borders keep the image
    // edges from darkening.
    if (m_look.blurSigma > 0.0)
        cv::GaussianBlur(in, out, cv::Size(), m_look.blurSigma, m_look.blurSigma, cv::BORDER_REPLICATE);
    else
        in.copyTo(out);
}

void ModuleCamera::renderLevels(const cv::Mat& scene, int gain, cv::RNG& noiseOffsets)
{
    // An empty scene has no size to take a view from, so the last model stays. The view is taken
    // before any table is built, since both sets of tables depend on the model.
    if (m_view != nullptr && !scene.empty() && scene.size() != m_sceneSize) {
        m_model = m_view(scene.size(), m_projector);
        m_viewValid = false;
    }
    if (!m_viewValid)
        buildViewTables();
    const bool noisy = m_look.noiseSigma > 0.0;
    if (noisy && m_noiseField.empty())
        buildNoiseField();
    if (scene.empty()) {
        m_blurred.create(kHeight, kWidth, CV_8UC1);
        m_blurred.setTo(0);
    } else {
        if (scene.size() != m_sceneSize)
            buildSceneTables(scene.size());
        cv::remap(scene, m_sampled, m_mapX, m_mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
        // Blurring the sampled scene before the light factors is the same as blurring the light:
        // the fall-off is smooth and the black level was blurred with the tables.
        blur(m_sampled, m_blurred);
    }
    // In the dark room no projector black is added. m_sceneSize is left alone, so a scene of the
    // same size can reuse its tables afterwards.
    const cv::Mat& black = scene.empty() ? m_ambientLevel : m_blackLevel;
    // Gain 512 doubles the levels; gain 0 is raised to 16 and gives 0.0625.
    const float scale = float(std::clamp(gain, kMinGain, kMaxGain)) / kNeutralGain;
    // Offsets are drawn only when there is noise, so noiseless images do not advance the stream.
    const int noiseX = noisy ? noiseOffsets.uniform(0, kNoiseSlack) : 0;
    const int noiseY = noisy ? noiseOffsets.uniform(0, kNoiseSlack) : 0;
    m_levels.create(kHeight, kWidth, CV_32FC1);
    for (int y = 0; y < kHeight; ++y) {
        const uchar* s = m_blurred.ptr<uchar>(y);
        const float* perValue = m_gainPerValue.ptr<float>(y);
        const float* dark = black.ptr<float>(y);
        float* out = m_levels.ptr<float>(y);
        if (noisy) {
            const float* noise = m_noiseField.ptr<float>(y + noiseY) + noiseX;
            for (int x = 0; x < kWidth; ++x)
                out[x] = scale * (s[x] * perValue[x] + dark[x]) + noise[x];
        } else {
            for (int x = 0; x < kWidth; ++x)
                out[x] = scale * (s[x] * perValue[x] + dark[x]);
        }
    }
}

bool ModuleCamera::render(const cv::Mat& scene, int gain, cv::Mat& capture)
{
    if (!scene.empty() && scene.type() != CV_8UC1)
        return false;
    renderLevels(scene, gain, m_captureOffsets);
    m_levels.convertTo(capture, CV_8UC1);  // rounds and saturates to 0..255
    return true;
}

bool ModuleCamera::renderLive(const cv::Mat& scene, int gain, int binning, cv::Mat& frame)
{
    if (binning < kBinAverage || binning > kBinSkip || (!scene.empty() && scene.type() != CV_8UC1))
        return false;
    renderLevels(scene, gain, m_liveOffsets);
    const cv::Size live(kLiveWidth, kLiveHeight);
    if (binning == kBinSkip) {
        m_levels.convertTo(m_frame, CV_8UC1);
        // Nearest-neighbour halving takes source pixel (2i, 2j).
        cv::resize(m_frame, frame, live, 0.0, 0.0, cv::INTER_NEAREST);
        return true;
    }
    // Binned before rounding and saturation, so bright pixels count in full: levels 300, 300, 100
    // and 100 average to 200, not 178. In sum mode the mean is multiplied by 4, so 61 gives 244
    // and 70 saturates at 255.
    cv::resize(m_levels, m_binned, live, 0.0, 0.0, cv::INTER_AREA);  // 2 x 2 mean
    m_binned.convertTo(frame, CV_8UC1, binning == kBinSum ? 4.0 : 1.0);
    return true;
}

cv::Mat ModuleCamera::capture(int, const CameraSettings& settings)
{
    cv::Mat image;
    // Without a source the empty scene renders the dark room, which is a valid image; an empty
    // result means the scene had the wrong type.
    if (!render(m_source ? m_source->scene() : cv::Mat(), settings.gain, image))
        return cv::Mat();
    return image;
}

cv::Mat ModuleCamera::liveFrame(const CameraSettings& settings)
{
    cv::Mat image;
    // Also fails, with an empty image, when the settings hold a binning mode outside 0 to 2.
    if (!renderLive(m_source ? m_source->scene() : cv::Mat(), settings.gain, settings.binning, image))
        return cv::Mat();
    return image;
}

} // namespace simulator
