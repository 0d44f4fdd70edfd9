// The simulated module's camera: its ground-truth model and what it renders.
#include "T3SetupCtrl/link/T3Types.h"
#include "simulator/CameraModel.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ImageSceneSource.h"
#include "simulator/OlderCameraView.h"
#include "simulator/ScreenSceneSource.h"

#include <opencv2/imgproc.hpp>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

using simulator::CameraLook;
using simulator::CameraModel;
using simulator::ModuleCamera;

namespace {

// Checks the ground-truth camera model, the images rendered through it, and the scene sources that
// feed the rendering. The model is tested in both directions between camera and window, and then
// serves as the reference for where things must appear in rendered pixels. Most rendering tests
// switch the noise off to compare grey levels; with noise on, two cameras match only if they have
// the same seed and have rendered the same number of times. The screen grab tests need a running
// QGuiApplication, because a worker thread asks for the scene and the GUI thread has to serve it.
constexpr int kWindowW = 1280;
constexpr int kWindowH = 800;

// A look without noise, so that levels can be compared exactly.
CameraLook quietLook()
{
    CameraLook look;
    look.noiseSigma = 0.0;
    return look;
}

cv::Mat uniformScene(int value, int w = kWindowW, int h = kWindowH)
{
    // cv::Mat takes rows before columns, so the height comes first.
    return cv::Mat(h, w, CV_8UC1, cv::Scalar(value));
}

// A Gaussian spot (sigma 2.5 window pixels) centred exactly at p: its centroid is p.
cv::Mat spotScene(cv::Point2d p)
{
    cv::Mat scene = uniformScene(0);
    for (int y = 0; y < scene.rows; ++y)
        for (int x = 0; x < scene.cols; ++x) {
            // The cut at a radius of 10 pixels loses nothing: there the spot is 255 * exp(-100 /
            // 12.5) = 0.09, which rounds to 0 anyway. It only spares the exponential for the rest
            // of the scene.
            const double d2 = (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
            if (d2 < 100.0)
                scene.at<uchar>(y, x) = cv::saturate_cast<uchar>(255.0 * std::exp(-d2 / (2 * 2.5 * 2.5)));
        }
    return scene;
}

int level(const cv::Mat& image, cv::Point p)
{
    return image.at<uchar>(p);
}

} // namespace

TEST(CameraModel, StandardViewPutsTheWindowCornersWhereAsked)
{
    const CameraModel model = CameraModel::standard(kWindowW, kWindowH);
    const auto corners = CameraModel::standardCorners();
    // Clockwise from the top left, the order in which standardCorners gives the camera side. The
    // far corners are the last pixels, 1279 and 799, not the width and height.
    const cv::Point2d window[4] = {{0, 0}, {kWindowW - 1, 0}, {kWindowW - 1, kWindowH - 1}, {0, kWindowH - 1}};
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d w = model.cameraToWindow(corners[i]);
        EXPECT_NEAR(w.x, window[i].x, 1e-2) << i;
        EXPECT_NEAR(w.y, window[i].y, 1e-2) << i;
    }
    // The edges bow outwards through the barrel lens but stay inside the image.
    for (const cv::Point2d w : {cv::Point2d(640, 0), cv::Point2d(0, 400), cv::Point2d(1279, 400), cv::Point2d(640, 799)}) {
        cv::Point2d camera;
        ASSERT_TRUE(model.windowToCamera(w, &camera));
        EXPECT_TRUE(cv::Rect(0, 0, 1280, 720).contains(camera)) << w << " at " << camera;
    }
    // The lens that the standard view is expected to use. Its values follow the eight projection
    // numbers in params(), from the centre at index 8 to k3 at index 12.
    const simulator::RadialLens lens = CameraModel::lensPreset(3, 10);
    EXPECT_EQ(model.params()[8], lens.cx);
    EXPECT_EQ(model.params()[12], lens.k3);
}

TEST(CameraModel, WindowToCameraInvertsCameraToWindow)
{
    const CameraModel model = CameraModel::standard(kWindowW, kWindowH);
    // An 8 x 8 grid of camera pixels. Starting on the camera side makes the known pixel the
    // expected result, so the error is measured in camera pixels.
    for (int y = 0; y < 720; y += 90)
        for (int x = 0; x < 1280; x += 160) {
            cv::Point2d camera;
            ASSERT_TRUE(model.windowToCamera(model.cameraToWindow(cv::Point2d(x, y)), &camera));
            EXPECT_NEAR(camera.x, x, 1e-6);
            EXPECT_NEAR(camera.y, y, 1e-6);
        }
}

TEST(CameraModel, DegenerateCornersAreRefused)
{
    CameraModel model;
    // Three of the four corners lie on the line y = 100. No projection can map them onto three
    // corners of a rectangle.
    const std::array<cv::Point2d, 4> collinear = {cv::Point2d(100, 100), cv::Point2d(500, 100),
                                                  cv::Point2d(900, 100), cv::Point2d(100, 600)};
    EXPECT_FALSE(CameraModel::fromCorners(simulator::RadialLens(), collinear, kWindowW, kWindowH, &model));
    // A window one pixel wide has its left and right corners both at x = 0, so it spans no area to
    // project onto.
    EXPECT_FALSE(CameraModel::fromCorners({}, CameraModel::standardCorners(), 1, kWindowH, &model));
}

TEST(ModuleCamera, SpotAppearsWhereTheModelPutsIt)
{
    const cv::Point2d spots[] = {{640.3, 400.7}, {80.5, 75.25}, {1200.0, 90.0}, {120.0, 720.0}, {1190.6, 730.1}};
    ModuleCamera camera(CameraModel::standard(kWindowW, kWindowH), quietLook());
    cv::Mat background, capture;
    // An all-black window still gives light from the room and the projector's black. Taking this
    // image away leaves the spot alone; otherwise the even background would pull the centroid
    // towards the middle of the patch.
    ASSERT_TRUE(camera.render(uniformScene(0), ModuleCamera::kNeutralGain, background));
    for (const cv::Point2d& p : spots) {
        cv::Point2d expected;
        ASSERT_TRUE(camera.model().windowToCamera(p, &expected));
        ASSERT_TRUE(camera.render(spotScene(p), ModuleCamera::kNeutralGain, capture));
        double sum = 0, sx = 0, sy = 0;
        // The sums run over a patch of 21 x 21 pixels around the expected place. The pixel access
        // does not check its range, so a new spot must land more than ten pixels inside the camera
        // image.
        const int x0 = int(expected.x), y0 = int(expected.y);
        for (int y = y0 - 10; y <= y0 + 10; ++y)
            for (int x = x0 - 10; x <= x0 + 10; ++x) {
                const double v = capture.at<uchar>(y, x) - background.at<uchar>(y, x);
                sum += v;
                sx += v * x;
                sy += v * y;
            }
        // Shows that the spot was really rendered, and keeps the divisions below away from zero.
        ASSERT_GT(sum, 100.0);
        EXPECT_NEAR(sx / sum, expected.x, 0.05) << p;
        EXPECT_NEAR(sy / sum, expected.y, 0.05) << p;
    }
}

TEST(ModuleCamera, OffTheScreenTheRoomIsDark)
{
    ModuleCamera camera(CameraModel::standard(kWindowW, kWindowH), quietLook());
    cv::Mat white, dark;
    ASSERT_TRUE(camera.render(uniformScene(255), ModuleCamera::kNeutralGain, white));
    // An empty scene stands for no screen light at all, not even the projector's black, so this
    // image holds only the room's own light.
    ASSERT_TRUE(camera.render(cv::Mat(), ModuleCamera::kNeutralGain, dark));
    // Above the top edge, beside the left edge, in the bottom corner; and the screen's centre.
    for (const cv::Point p : {cv::Point(640, 20), cv::Point(20, 360), cv::Point(1275, 715)}) {
        // Equality with the dark image proves that no light of the white screen reaches these
        // pixels.
        EXPECT_EQ(level(white, p), level(dark, p)) << p;
        EXPECT_LE(level(white, p), 8) << p;
    }
    // White at the lens centre gives about 208, the projector's 200 and the room's 8; the margin
    // allows for the fall-off a little away from that centre.
    EXPECT_GT(level(white, {640, 360}), 190);
    EXPECT_LE(cv::norm(dark, cv::NORM_INF), 8.0);
}

TEST(ModuleCamera, GainScalesBrightnessAndSaturates)
{
    // Scene grey 100 at the lens centre: 8 ambient + 24 projector black + 100 / 255 * 176 = 101.
    struct Case {
        // The level scales by gain / 256: at 512 it is 101 * 2 = 202, and at 1023 about 404, which
        // is cut to 255. At 16 it is 101 / 16 = 6.3, so 6; a gain of 0 must give the same 6 and
        // not black, so low gains are raised to a floor.
        int gain;
        int expected;
    } const cases[] = {{256, 101}, {512, 202}, {1023, 255}, {16, 6}, {0, 6}, {5000, 255}};
    const CameraModel model = CameraModel::standard(kWindowW, kWindowH);
    // The lens does not darken its own centre, so the level there depends on scene and gain alone.
    const cv::Point centre(int(std::lround(model.lens().cx)), int(std::lround(model.lens().cy)));
    ModuleCamera camera(model, quietLook());
    cv::Mat capture;
    for (const Case& c : cases) {
        ASSERT_TRUE(camera.render(uniformScene(100), c.gain, capture));
        EXPECT_EQ(level(capture, centre), c.expected) << c.gain;
    }
}

TEST(ModuleCamera, NoiseFollowsTheSeed)
{
    CameraLook look;
    const cv::Mat scene = uniformScene(128);
    cv::Mat a, b, c;
    ModuleCamera first(CameraModel::standard(kWindowW, kWindowH), look);
    ModuleCamera same(CameraModel::standard(kWindowW, kWindowH), look);
    // Set only once the first two cameras are built, so those two share the default seed.
    look.seed = 2;
    ModuleCamera other(CameraModel::standard(kWindowW, kWindowH), look);
    // The second shot shows that the noise sequences also stay equal beyond the first image, as
    // long as both cameras render equally often.
    for (int shot = 0; shot < 2; ++shot) {
        ASSERT_TRUE(first.render(scene, ModuleCamera::kNeutralGain, a));
        ASSERT_TRUE(same.render(scene, ModuleCamera::kNeutralGain, b));
        ASSERT_TRUE(other.render(scene, ModuleCamera::kNeutralGain, c));
        EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0) << shot;
        // The L1 norm sums the differences of all pixels, so this asks for more than 0.1 grey
        // levels per pixel on average.
        EXPECT_GT(cv::norm(a, c, cv::NORM_L1), 0.1 * a.total()) << shot;
    }
}

TEST(ModuleCamera, LensFallOffDarkensTheCorners)
{
    // The identity model over a 1280 x 720 scene fills the view; its lens centre is (640, 360).
    ModuleCamera camera(CameraModel(), quietLook());
    cv::Mat capture;
    ASSERT_TRUE(camera.render(uniformScene(255, 1280, 720), ModuleCamera::kNeutralGain, capture));
    const int centre = level(capture, {640, 360});
    EXPECT_EQ(centre, 208);  // projector white 200 + ambient 8
    // At the half-diagonal the light is cornerBrightness (0.6) of the centre's.
    for (const cv::Point p : {cv::Point(0, 0), cv::Point(1279, 0), cv::Point(0, 719), cv::Point(1279, 719)})
        EXPECT_NEAR(level(capture, p), 0.6 * centre, 2.0) << p;
}

TEST(ModuleCamera, LiveFrameBinsTwoByTwo)
{
    struct Case {
        int binning;
        // a, b, c and d are the top left, top right, bottom left and bottom right pixels of one 2
        // x 2 block of the full capture. The integer division of the average rounds down, for
        // example 7 / 4 = 1, which a tolerance of 1 covers.
        int (*expected)(int a, int b, int c, int d);
        int tolerance;
    } const cases[] = {
        {ModuleCamera::kBinAverage, [](int a, int b, int c, int d) { return (a + b + c + d) / 4; }, 1},
        {ModuleCamera::kBinSum, [](int a, int b, int c, int d) { return std::min(255, a + b + c + d); }, 2},
        {ModuleCamera::kBinSkip, [](int a, int, int, int) { return a; }, 0},
    };
    cv::Mat scene(kWindowH, kWindowW, CV_8UC1);
    // The upper bound is exclusive, so the greys are 0 to 119, or levels of about 32 to 114 at the
    // lens centre. Sums of four can then fall on both sides of 255, and both plain and saturated
    // sums occur.
    cv::randu(scene, 0, 120);
    ModuleCamera camera(CameraModel::standard(kWindowW, kWindowH), quietLook());
    cv::Mat capture, frame;
    ASSERT_TRUE(camera.render(scene, ModuleCamera::kNeutralGain, capture));
    for (const Case& c : cases) {
        ASSERT_TRUE(camera.renderLive(scene, ModuleCamera::kNeutralGain, c.binning, frame));
        ASSERT_EQ(frame.size(), cv::Size(640, 360));
        ASSERT_EQ(frame.type(), CV_8UC1);
        int worst = 0;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x) {
                // Live pixel (x, y) covers the capture's block that starts at (2x, 2y).
                const auto px = [&](int dx, int dy) { return int(capture.at<uchar>(2 * y + dy, 2 * x + dx)); };
                worst = std::max(worst, std::abs(frame.at<uchar>(y, x) - c.expected(px(0, 0), px(1, 0), px(0, 1), px(1, 1))));
            }
        EXPECT_LE(worst, c.tolerance) << c.binning;
    }
    // 3 is none of the binning modes, and the call must report failure instead of falling back to
    // one.
    EXPECT_FALSE(camera.renderLive(scene, ModuleCamera::kNeutralGain, 3, frame));
}

TEST(ModuleCamera, MountingFlipsTheImage)
{
    struct Case {
        // The flips combine: ceiling turns both axes and rear turns left-right, so with both set
        // the left-right flips cancel and only top-bottom remains.
        bool ceiling, rear;
        int flipCode;  // cv::flip: -1 both axes, 1 left-right, 0 top-bottom
    } const cases[] = {{true, false, -1}, {false, true, 1}, {true, true, 0}};
    cv::Mat scene(kWindowH, kWindowW, CV_8UC1);
    cv::randu(scene, 0, 256);
    const CameraModel table = CameraModel::standard(kWindowW, kWindowH);
    ModuleCamera camera(table, quietLook());
    cv::Mat tableCapture, capture, expected;
    ASSERT_TRUE(camera.render(scene, ModuleCamera::kNeutralGain, tableCapture));
    for (const Case& c : cases) {
        // Starts from the table model each time, not from the camera's current one, so the turns
        // of earlier cases do not add up.
        camera.setModel(table.mounted(c.ceiling, c.rear));
        ASSERT_TRUE(camera.render(scene, ModuleCamera::kNeutralGain, capture));
        cv::flip(tableCapture, expected, c.flipCode);
        EXPECT_LE(cv::norm(capture, expected, cv::NORM_INF), 1.0) << c.ceiling << c.rear;
    }
}

TEST(ModuleCamera, BadSceneIsRefused)
{
    ModuleCamera camera;
    // A size that no rendering has. If it is still 4 x 4 afterwards, the refused render has left
    // the caller's image alone.
    cv::Mat capture(4, 4, CV_8UC1, cv::Scalar(7));
    EXPECT_FALSE(camera.render(cv::Mat(800, 1280, CV_16UC1, cv::Scalar(0)), ModuleCamera::kNeutralGain, capture));
    EXPECT_EQ(capture.size(), cv::Size(4, 4));
}

TEST(ModuleCamera, ModuleImageSourceRendersTheSceneSourceWithTheStandardView)
{
    cv::Mat scene(1080, 1920, CV_8UC1);
    cv::randu(scene, 0, 256);
    ModuleCamera camera;  // follows the scene: the standard view of a 1920 x 1080 window
    // Both cameras keep the default look with its noise. The exact comparison below therefore
    // holds only while they render equally often, with the same gain and the same kind of scene in
    // the same order.
    ModuleCamera fixed(CameraModel::standard(1920, 1080));
    simulator::CameraSettings settings;
    settings.gain = 300;
    settings.binning = ModuleCamera::kBinSum;
    EXPECT_LT(cv::mean(camera.capture(103, settings))[0], 10.0);  // no source: the dark room
    camera.setSceneSource(std::make_shared<simulator::ImageSceneSource>(scene));
    cv::Mat expected;
    ASSERT_TRUE(fixed.render(cv::Mat(), settings.gain, expected));  // keeps the noise sequences in step
    ASSERT_TRUE(fixed.render(scene, settings.gain, expected));
    EXPECT_EQ(cv::norm(camera.capture(103, settings), expected, cv::NORM_INF), 0.0);
    const cv::Mat live = camera.liveFrame(settings);
    EXPECT_EQ(live.size(), cv::Size(640, 360));
    // liveFrame has no success flag to return, so an unknown binning shows as an empty image.
    settings.binning = 3;
    EXPECT_TRUE(camera.liveFrame(settings).empty());
}

TEST(ModuleCamera, AViewThatFollowsTheScreenLooksAtTheProjectorTheHostTold)
{
    cv::Mat scene(1080, 1920, CV_8UC1);
    cv::randu(scene, 0, 256);
    const cv::Size window = scene.size();
    // Given a function in place of a model, the camera asks it for the view that fits the window
    // size and the projector resolution. The second camera gets one result of that function as a
    // fixed model to compare with.
    ModuleCamera camera(&simulator::olderStandardView, quietLook());
    ModuleCamera fixed(simulator::olderStandardView(window, RESOLUTION_WXGA), quietLook());
    camera.setSceneSource(std::make_shared<simulator::ImageSceneSource>(scene));
    fixed.setSceneSource(std::make_shared<simulator::ImageSceneSource>(scene));
    const simulator::CameraSettings settings;
    ASSERT_EQ(cv::norm(camera.capture(103, settings), fixed.capture(103, settings), cv::NORM_INF), 0.0)
        << "before it is told, a 16:10 projector";

    // Both cameras are told, but only the one holding the function may change its view.
    camera.setProjectorResolution(RESOLUTION_FHD);
    fixed.setProjectorResolution(RESOLUTION_FHD);
    const CameraModel fhd = simulator::olderStandardView(window, RESOLUTION_FHD);
    CameraModel truth;
    ASSERT_TRUE(camera.groundTruth(window, &truth));
    EXPECT_EQ(truth.params(), fhd.params());
    ASSERT_TRUE(fixed.groundTruth(window, &truth));
    EXPECT_EQ(truth.params(), simulator::olderStandardView(window, RESOLUTION_WXGA).params()) << "a fixed model stays";
    const cv::Mat told = camera.capture(103, settings);
    // The fixed camera gets the new view by hand and so becomes the reference for the image taken
    // above. Without noise the number of earlier captures does not matter.
    fixed.setModel(fhd);
    EXPECT_EQ(cv::norm(told, fixed.capture(103, settings), cv::NORM_INF), 0.0) << "the images follow the view";
}

TEST(SceneSource, ImageSourceTurnsPicturesGrey)
{
    // QImage and cv::Size take the width first, while Mat::at takes the row first, so (2, 5) below
    // is row 2, column 5 of a picture 8 wide and 4 high.
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(QColor(255, 255, 255));
    simulator::ImageSceneSource source(picture);
    const cv::Mat scene = source.scene();
    ASSERT_EQ(scene.type(), CV_8UC1);
    EXPECT_EQ(scene.size(), cv::Size(8, 4));
    EXPECT_EQ(scene.at<uchar>(2, 5), 255);
    // A 16-bit image cannot serve as a scene. The source must then be empty and not go on giving
    // the white picture.
    source.setImage(cv::Mat(3, 3, CV_16UC1, cv::Scalar(1)));
    EXPECT_TRUE(source.scene().empty());
}

TEST(SceneSource, ScreenGrabIsServedByTheGuiThread)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    simulator::ScreenSceneSource source(2000);
    cv::Mat scene;
    QEventLoop loop;
    // The lambda writes to the local scene by reference, so the test may read it only after the
    // worker has ended.
    QThread* worker = QThread::create([&] { scene = source.scene(); });
    // Connected before the start, so the end of the worker cannot be missed. The signal comes from
    // the other thread and is queued, so it stops the loop even if the worker finishes before
    // exec() begins.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();  // the GUI thread waits in an event loop, as it does during a calibration
    // The finished signal comes shortly before the thread has really ended, and deleting a QThread
    // that still runs is fatal.
    worker->wait();
    delete worker;
    EXPECT_EQ(scene.type(), CV_8UC1);
    EXPECT_EQ(scene.cols, screen->geometry().width());
    EXPECT_EQ(scene.rows, screen->geometry().height());
}

TEST(SceneSource, ScreenGrabTimesOutWhenTheGuiThreadIsBusy)
{
    // The short limit is what ends this test: the worker waits for the GUI thread while that
    // thread waits for the worker, and only the time-out breaks the circle.
    simulator::ScreenSceneSource source(50);
    // Starts with one pixel, so an empty result must come from the source and cannot be the
    // initial value.
    cv::Mat scene(1, 1, CV_8UC1);
    QThread* worker = QThread::create([&] { scene = source.scene(); });
    worker->start();
    worker->wait();  // the GUI thread is blocked here and cannot serve the grab
    delete worker;
    EXPECT_TRUE(scene.empty());
    QCoreApplication::processEvents();  // the late grab runs now into its own shared result
}
