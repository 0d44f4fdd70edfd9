// The pen's search for the calibration window's pen marker: the window's own pictures, the
// marker over each manual mark of two screen sizes, and a screen without the marker.
#include "simulator/PenMarkerFinder.h"

#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "setup-older/marks/CalibrationMarks.h"
#include "simulator/ImageSceneSource.h"

#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace simulator;

namespace {

// The manual-mark screen with the pen marker's picture at the marker rectangle of `mark`, as the
// window shows them; no marker when mark is null.
cv::Mat manualScreen(int w, int h, const Point2D32f* mark)
{
    QImage screen = QImage(":/T3Pointer/irpen").scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    screen = screen.convertToFormat(QImage::Format_RGB32);
    if (mark != nullptr) {
        QPainter painter(&screen);
        painter.drawImage(QPoint(qRound(mark->x - 56.0f), qRound(mark->y - 56.0f)), QImage(":/T3Pointer/pen1"));
    }
    return ImageSceneSource::greyCopy(screen);
}

}  // namespace

TEST(PenMarkerFinder, FindsTheMarkerOverEveryManualMark)
{
    MAX_CORNERS_WIDE_MC = 16;
    PenMarkerFinder finder;
    double worst = 0.0;
    double lowestScore = 1.0;
    for (const cv::Size size : {cv::Size(1280, 800), cv::Size(1920, 1080)}) {
        Point2D32f marks[kMaxMarks];
        InitialCalibration(size.width, size.height, false, marks);
        for (int k = 0; k < 16; ++k) {
            const PenMarkerFinder::Sighting s = finder.find(manualScreen(size.width, size.height, &marks[k]));
            ASSERT_TRUE(s.found) << size << " mark " << k;
            // The picture's middle pixel lies on the mark rounded by the marker rectangle.
            const cv::Point2d middle(qRound(marks[k].x - 56.0f) + 56, qRound(marks[k].y - 56.0f) + 56);
            worst = std::max(worst, cv::norm(s.centre - middle));
            lowestScore = std::min(lowestScore, s.score);
        }
    }
    std::printf("pen marker: worst centre error %.3f px, lowest score %.3f\n", worst, lowestScore);
    EXPECT_LT(worst, 0.1);
    EXPECT_GT(lowestScore, 0.9);
    MAX_CORNERS_WIDE_MC = 0;
}

// The older window's 25 manual marks lie 10.5 px from the screen's edges: near a corner only a
// quarter to a third of the marker is on the screen, and the user aims at that part.
TEST(PenMarkerFinder, FindsTheMarkerPartlyBeyondTheScreensEdge)
{
    PenMarkerFinder finder;
    double worst = 0.0;
    double lowestScore = 1.0;
    for (const cv::Size size : {cv::Size(1280, 800), cv::Size(1920, 1080)}) {
        Point2D32f marks[kMaxMarks];
        older::InitialCalibration(size.width, size.height, false, DEVICE_TYPE_1, marks);
        for (int k = 0; k < 25; ++k) {
            const PenMarkerFinder::Sighting s = finder.find(manualScreen(size.width, size.height, &marks[k]));
            ASSERT_TRUE(s.found) << size << " mark " << k;
            const cv::Point2d middle(qRound(marks[k].x - 56.0f) + 56, qRound(marks[k].y - 56.0f) + 56);
            worst = std::max(worst, cv::norm(s.centre - middle));
            lowestScore = std::min(lowestScore, s.score);
        }
    }
    std::printf("pen marker at the edges: worst centre error %.3f px, lowest score %.3f\n", worst, lowestScore);
    EXPECT_LT(worst, 0.1);
    EXPECT_GT(lowestScore, 0.9);
}

TEST(PenMarkerFinder, SeesNoMarkerWhereThereIsNone)
{
    PenMarkerFinder finder;
    struct Case {
        const char* name;
        cv::Mat screen;
    };
    const Case cases[] = {
        {"manual-mark screen without the marker", manualScreen(1280, 800, nullptr)},
        {"black", cv::Mat::zeros(800, 1280, CV_8UC1)},
        {"smaller than the marker", cv::Mat::zeros(100, 1280, CV_8UC1)},
        {"colour", cv::Mat::zeros(800, 1280, CV_8UC3)},
        {"empty", cv::Mat()},
    };
    for (const Case& c : cases) {
        const PenMarkerFinder::Sighting s = finder.find(c.screen);
        EXPECT_FALSE(s.found) << c.name << " scores " << s.score;
        std::printf("%s: best score %.3f\n", c.name, s.score);
    }
}
