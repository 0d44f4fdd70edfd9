// The open alignment view on an X server of its own (XvfbTestMain), against the simulated newer
// module that the environment selects, whose camera looks at the screen the view covers: the view
// shows the camera's live image, and a screenshot of it is written for a person to look at.
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "simulator/SimulatedBackend.h"
#include "tests/control/AlignmentWiring.h"
#include "tests/control/ControllerRig.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#ifndef SCREENSHOT_DIR
#error "SCREENSHOT_DIR must name the folder for screenshots"
#endif

using namespace simulator;
using controltest::spinUntil;

namespace {

// Frames to let through before the picture is taken: by then the camera sees the open view with
// earlier frames in it.
constexpr int kFramesBeforeShot = 6;

cv::Mat greyMat(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                   static_cast<size_t>(grey.bytesPerLine()))
        .clone();
}

}  // namespace

TEST(AlignmentScreenshot, TheOpenViewShowsTheCamerasLiveImage)
{
    qputenv(kSimulatedModuleVariable, "newer");
    std::shared_ptr<SimulatedBackend> backend = backendForSelection(qgetenv(kSimulatedModuleVariable).toStdString());
    ASSERT_TRUE(backend);
    ASSERT_EQ(backend->modules().size(), 1u);
    controltest::ControllerRig rig(backend, backend->modules().front());
    ASSERT_TRUE(rig.connect());
    T3MainCtrl& controller = rig.controller();

    AlignmentDlg view;
    controltest::wireAlignmentView(controller, view);
    QImage lastFrame;
    int frames = 0;
    QObject receiver;
    QObject::connect(&controller, &T3MainCtrl::sigUpdateAlignImage, &receiver, [&](QImage image) {
        lastFrame = image.copy();
        ++frames;
    });
    controltest::openAlignmentView(controller, view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(spinUntil([&] { return frames >= kFramesBeforeShot; }));
    const int framesAtShot = frames;
    QLabel* imageLabel = view.findChild<QLabel*>("label");
    imageLabel->repaint();  // the frame just set is on the screen before the grab
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QImage shownFrame = lastFrame;
    ASSERT_EQ(frames, framesAtShot) << "no frame between the grab and its reference";

    ASSERT_TRUE(QDir().mkpath(SCREENSHOT_DIR));
    const QString path = QStringLiteral(SCREENSHOT_DIR "/alignment_view.png");
    ASSERT_TRUE(shot.save(path)) << qPrintable(path);
    std::printf("screenshot: %s\n", qPrintable(path));

    // The image label on the screen holds the last relayed camera frame inside its 1-pixel panel
    // frame, and that frame is a picture of the screen (the view's dark band and its bright
    // image), not a blank.
    const QRect inside = QRect(QPoint(1, 1), imageLabel->size() - QSize(2, 2));
    const cv::Mat onScreen = greyMat(shot.copy(inside.translated(imageLabel->geometry().topLeft())));
    const cv::Mat frame = greyMat(shownFrame.copy(inside));
    ASSERT_EQ(onScreen.size(), frame.size());
    EXPECT_EQ(cv::countNonZero(onScreen != frame), 0) << "the view shows another picture than the last frame";
    cv::Scalar mean, deviation;
    cv::meanStdDev(frame, mean, deviation);
    EXPECT_GT(deviation[0], 20.0) << "the camera's frame is nearly uniform";

    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    qunsetenv(kSimulatedModuleVariable);
}
