// Orlim3Setup's open alignment view on an X server of its own (XvfbTestMain, run with
// --screen=<width>x<height>), showing a test image: the simulated camera's live frame of the older
// disc pattern. The test checks what the screen shows and keeps it as
// older_alignment_view.png in SCREENSHOT_DIR.
#include "setup-older/AlignmentDlg.h"

#include "T3SetupCtrl/link/T3Types.h"
#include "setup-older/marks/CalibrationMarks.h"
#include "simulator/ModuleCamera.h"

#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#ifndef SCREENSHOT_DIR
#error "SCREENSHOT_DIR must name the folder for screenshots"
#endif

namespace {

// The camera's 640 x 360 live frame of a 1280 x 800 window showing the type-2 disc pattern, as
// the live view hands it to the view (grey in RGB888).
QImage liveTestImage()
{
    QImage window(1280, 800, QImage::Format_Grayscale8);
    Point2D32f marks[kMaxMarks];
    older::InitialCalibration(window.width(), window.height(), true, DEVICE_TYPE_2, marks);
    QPainter painter(&window);
    older::OnDrawPattern(painter, window.width(), window.height(), marks, DEVICE_TYPE_2, 0);
    painter.end();
    const cv::Mat scene(window.height(), window.width(), CV_8UC1, window.bits(),
                        static_cast<size_t>(window.bytesPerLine()));
    simulator::ModuleCamera camera;
    cv::Mat frame;
    if (!camera.renderLive(scene, simulator::ModuleCamera::kNeutralGain, simulator::ModuleCamera::kBinAverage, frame))
        return QImage();
    return QImage(frame.data, frame.cols, frame.rows, static_cast<qsizetype>(frame.step), QImage::Format_Grayscale8)
        .convertToFormat(QImage::Format_RGB888);
}

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB888);
}

}  // namespace

TEST(OlderAlignmentScreenshot, TheOpenViewShowsTheFrameInsideTheAimingMarks)
{
    const QImage image = liveTestImage();
    ASSERT_EQ(image.size(), QSize(640, 360));
    AlignmentDlg view;
    view.imageDisplay(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.updateAlignmentImage(image);
    QLabel* imageLabel = view.findChild<QLabel*>("label");
    imageLabel->repaint();  // the frame just set is on the screen before the grab
    QTest::qWait(100);
    const QImage shot = grabScreen();

    ASSERT_TRUE(QDir().mkpath(SCREENSHOT_DIR));
    const QString path = QStringLiteral(SCREENSHOT_DIR "/older_alignment_view.png");
    ASSERT_TRUE(shot.save(path)) << qPrintable(path);
    std::printf("screenshot: %s\n", qPrintable(path));

    // The frame inside the image label's 1-pixel panel frame, as it was handed in.
    const QRect inside(QPoint(1, 1), imageLabel->size() - QSize(2, 2));
    EXPECT_EQ(shot.copy(inside.translated(imageLabel->geometry().topLeft())), image.copy(inside));
    // The aiming marks: the black band along the edges and the red arrowheads.
    const int w = shot.width();
    const int h = shot.height();
    EXPECT_EQ(shot.pixelColor(50, h / 2), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(w / 2, 10), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(w / 2, h - 10), QColor(Qt::red));
    // The brightness box, right of the image on this screen, with the slider at step 5.
    const QGroupBox* box = view.findChild<QGroupBox*>("groupBox");
    EXPECT_EQ(box->geometry().topLeft(), QPoint(w / 2 + 325, h / 2 - 180));
    EXPECT_EQ(view.findChild<QSlider*>("hSlideAlignmentViewGain")->value(), 5);

    view.imageDisplay(false);
    EXPECT_FALSE(view.isVisible());
}
