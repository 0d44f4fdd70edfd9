// The frame a calibration maps into: the turn of each mounting, the model turned with it, and
// that the turn is the one the pattern's ids make.
#include "simulator/CalibrationFrame.h"

#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

using namespace simulator;

namespace {

struct Mounting {
    const char* name;
    bool ceiling;
    bool rear;
};
const Mounting kMountings[] = {{"table front", false, false},
                               {"table rear", false, true},
                               {"ceiling front", true, false},
                               {"ceiling rear", true, true}};

// Where the window draws the mark of id k (row k / 5, column k % 5): the grid position, row by
// row, whose mark id is k under the mounting.
int drawnAt(int id, const Mounting& m)
{
    const int r = id / 5;
    const int c = id % 5;
    if (!m.ceiling && !m.rear)
        return id;
    if (!m.ceiling)
        return 5 * r + 4 - c;
    if (!m.rear)
        return 5 * (3 - r) + 4 - c;
    return 5 * (3 - r) + c;
}

}  // namespace

TEST(CalibrationFrame, TurnsLikeThePatternsIds)
{
    MAX_CORNERS_WIDE_AC = 20;
    MAX_CORNERS_WIDE_MC = 16;
    for (const cv::Size window : {cv::Size(1280, 800), cv::Size(1920, 1080), cv::Size(1366, 768)}) {
        Point2D32f marks[kMaxMarks];
        InitialCalibration(window.width, window.height, true, marks);
        for (const Mounting& m : kMountings) {
            const CalibrationFrame frame{m.ceiling, m.rear, window.width, window.height};
            for (int id = 0; id < 20; ++id) {
                // The calibration pairs what the camera sees at the drawn place with the id's place.
                const Point2D32f& drawn = marks[drawnAt(id, m)];
                const cv::Point2d turned = frame.turn(cv::Point2d(drawn.x, drawn.y));
                // Within the rounding of the layout (the middle column sits at W / 2).
                EXPECT_NEAR(turned.x, marks[id].x, 1.0) << m.name << " id " << id << " " << window;
                EXPECT_NEAR(turned.y, marks[id].y, 1.0) << m.name << " id " << id << " " << window;
                EXPECT_EQ(frame.turn(turned), cv::Point2d(drawn.x, drawn.y)) << "its own inverse";
            }
        }
    }
    MAX_CORNERS_WIDE_AC = 0;
    MAX_CORNERS_WIDE_MC = 0;
}

TEST(CalibrationFrame, TurnedModelMapsToTheTurnedScreen)
{
    const CameraModel truth = CameraModel::standard(1920, 1080);
    for (const Mounting& m : kMountings) {
        const CalibrationFrame frame{m.ceiling, m.rear, 1920, 1080};
        const CameraModel turned = frame.calibrationOf(truth);
        for (const cv::Point2d camera : {cv::Point2d(200, 150), cv::Point2d(640, 360), cv::Point2d(1100, 560)}) {
            const cv::Point2d expected = frame.turn(truth.cameraToWindow(camera));
            const cv::Point2d got = turned.cameraToWindow(camera);
            EXPECT_NEAR(got.x, expected.x, 1e-9) << m.name;
            EXPECT_NEAR(got.y, expected.y, 1e-9) << m.name;
        }
        EXPECT_EQ(turned.lens().cx, truth.lens().cx) << "the camera side stays";
    }
}
