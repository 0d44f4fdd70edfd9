// The alignment view on the offscreen platform: its layout on the screen it covers, the
// brightness steps, the keys and the OK button, which frames it shows; and, wired to the
// controller as the owner wires them, the gain and binning reaching the simulated module.
#include "T3SetupCtrl/control/AlignmentDlg.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OSXUtil.h"
#include "simulator/ImageSceneSource.h"
#include "simulator/ModuleCamera.h"
#include "tests/control/AlignmentWiring.h"
#include "tests/control/ControllerRig.h"
#include "tests/support/SliderInput.h"

#include <QCheckBox>
#include <QColor>
#include <QGuiApplication>
#include <QLCDNumber>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::spinUntil;

namespace {

// An ASSERT cannot be used in a function that returns a value, so a missing widget is recorded
// under its name and null is returned.
template <class W> W* child(const QWidget& view, const char* name)
{
    W* widget = view.findChild<W*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The gains the view emitted, in order (the exposure is checked to be 0).
std::vector<int> gainsOf(const QSignalSpy& spy)
{
    // One entry per emission, so comparing with a one-element list checks both the value and that
    // it was sent just once.
    std::vector<int> gains;
    for (const QList<QVariant>& args : spy) {
        gains.push_back(args.at(0).value<unsigned short>());
        EXPECT_EQ(args.at(1).toUInt(), 0u);
    }
    return gains;
}

// The first argument of each emission, in order; further arguments are not looked at.
std::vector<int> intsOf(const QSignalSpy& spy)
{
    std::vector<int> values;
    for (const QList<QVariant>& args : spy)
        values.push_back(args.at(0).toInt());
    return values;
}

QImage filled(Qt::GlobalColor colour)
{
    // The size of a live frame, in the format shownImage() converts to: QImage's comparison treats
    // images of different formats as different.
    QImage image(kLiveWidth, kLiveHeight, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

QImage shownImage(const AlignmentDlg& view)
{
    // A pixmap may hold its pixels in another format than the image it came from, hence the
    // conversion before comparing.
    return child<QLabel>(view, "label")->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
}

double meanGrey(const QImage& image)
{
    // Wraps the image's own pixels without a copy, so the Mat must not outlive the image. The row
    // step is passed because QImage pads its rows to four bytes. The image must have three bytes
    // per pixel.
    const cv::Mat rgb(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.constBits()),
                      static_cast<size_t>(image.bytesPerLine()));
    // The first channel is enough for a grey picture, where all three are equal.
    return cv::mean(rgb)[0];
}

}  // namespace

// Runs on screens of 1280 x 800 and 1024 x 768 (one ctest entry each).
TEST(AlignmentGeometry, WidgetsFollowTheScreen)
{
    struct Case {
        QSize screen;
        QRect image;
        QRect ok;
        QPoint panel;
    };
    // The image is centred: (1280 - 640) / 2 = 320 and (800 - 360) / 2 = 220. The button is
    // centred across, 120 pixels above the bottom edge. Beside the image the panel starts at 320 +
    // 640 + 5 = 965 and ends at 1195, which fits. On the smaller screen it would end at 837 + 230
    // = 1067, beyond 1024, so it is centred below the image, at y = 204 + 360 + 5 = 569.
    const Case cases[] = {
        {QSize(1280, 800), QRect(320, 220, 640, 360), QRect(590, 680, 100, 30),
         QPoint(965, 220)},  // right of the image
        {QSize(1024, 768), QRect(192, 204, 640, 360), QRect(462, 648, 100, 30), QPoint(397, 569)},  // under it
    };
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const Case* c = nullptr;
    for (const Case& candidate : cases) {
        if (candidate.screen == screen)
            c = &candidate;
    }
    // A screen size missing from the table fails here, before c is dereferenced.
    ASSERT_NE(c, nullptr) << "no expectations for a screen of " << screen.width() << " x " << screen.height();

    AlignmentDlg view;
    view.imageDisplay(true);
    view.show();
    EXPECT_EQ(view.geometry(), QRect(QPoint(0, 0), c->screen));
    EXPECT_TRUE(view.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(view.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(OSXUtil::presentationOptions(), OSXUtil::kHideDock | OSXUtil::kHideMenuBar);

    EXPECT_EQ(child<QLabel>(view, "label")->geometry(), c->image);
    EXPECT_EQ(child<QPushButton>(view, "pushButton")->geometry(), c->ok);
    EXPECT_EQ(child<QFrame>(view, "frame")->geometry(), QRect(c->panel, QSize(230, 70)));
    // The controls keep fixed distances from the panel's corner, so both screens share these
    // figures. The number display ends at 180 + 45 = 225, inside the panel's 230.
    const QPoint p = c->panel;
    EXPECT_EQ(child<QLabel>(view, "label_7")->geometry(), QRect(p + QPoint(5, 7), QSize(200, 20)));
    EXPECT_EQ(child<QSlider>(view, "hSlideAlignmentViewGain")->geometry(), QRect(p + QPoint(15, 30), QSize(150, 25)));
    EXPECT_EQ(child<QLCDNumber>(view, "numObjAlignmentViewGain")->geometry(),
              QRect(p + QPoint(180, 30), QSize(45, 25)));
    EXPECT_EQ(shownImage(view), filled(Qt::white)) << "opening shows a white image";

    for (const char* shown :
         {"label", "pushButton", "frame", "label_7", "hSlideAlignmentViewGain", "numObjAlignmentViewGain"})
        EXPECT_TRUE(child<QWidget>(view, shown)->isVisible()) << shown;
    // A child of a hidden window is never visible, so this check means something only while the
    // view is up, which the loop above has shown.
    for (const char* hidden : {"cb_touch", "line_topMin", "line_topMax", "line_leftMin", "line_rightMin", "labelMode",
                               "listWidget", "label_3", "lineEditAddr", "pushButtonSend", "labelImgPosX",
                               "pushButtonSetImgPos", "label_O_1", "lineEditC2_th_alt", "pushButtonSetOption"})
        EXPECT_FALSE(child<QWidget>(view, hidden)->isVisible()) << hidden;
    EXPECT_FALSE(child<QCheckBox>(view, "cb_touch")->isChecked());

    // The aiming marks: a black band from 25 to 75 pixels inside each edge, red arrowheads at the
    // top and bottom centre, the window's own background elsewhere.
    const QImage painted = view.grab().toImage();
    const int w = c->screen.width();
    const int h = c->screen.height();
    // On 1280 x 800 these are (27, 400) and (73, 400), just inside the two sides of the left band,
    // (540, 27) in the top band clear of the arrowhead, and (1230, 750) in the bottom right
    // corner.
    for (const QPoint& band : {QPoint(27, h / 2), QPoint(73, h / 2), QPoint(w / 2 - 100, 27), QPoint(w - 50, h - 50)})
        EXPECT_EQ(painted.pixelColor(band), QColor(Qt::black)) << band.x() << ", " << band.y();
    // The last point lies 8 pixels off the centre line, so it is red only if the bottom mark has
    // width there and is not just a line.
    for (const QPoint& tip : {QPoint(w / 2, 3), QPoint(w / 2, 20), QPoint(w / 2, h - 4), QPoint(w / 2 + 8, h - 22)})
        EXPECT_EQ(painted.pixelColor(tip), QColor(Qt::red)) << tip.x() << ", " << tip.y();
    // One point on each side of the left band, and one beside the top arrowhead: 20 pixels from
    // its axis, at a depth of 10, the mark must not reach.
    for (const QPoint& clear : {QPoint(10, h / 2), QPoint(90, h / 2), QPoint(w / 2 - 20, 10)})
        EXPECT_EQ(painted.pixelColor(clear), view.palette().color(QPalette::Window)) << clear.x() << ", " << clear.y();

    view.imageDisplay(false);
    EXPECT_FALSE(view.isVisible());
    // Closing must also give the Dock and menu bar back, not only hide the window.
    EXPECT_EQ(OSXUtil::presentationOptions(), 0);
}

TEST(AlignmentView, EveryStepTheSliderSettlesOnSendsItsGainOnce)
{
    AlignmentDlg view;
    // Connected before the view opens, because opening already sends a gain.
    QSignalSpy gains(&view, &AlignmentDlg::sigCamParamSendWait);
    view.imageDisplay(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(gainsOf(gains), std::vector<int>({256})) << "the first opening sends step 5";

    QSlider* slider = child<QSlider>(view, "hSlideAlignmentViewGain");
    slider->setFocus();
    // The moves form a chain: each starts from the step the one before left, 5 to 4, 5, 6, 5, 0
    // and 9. Reordering or removing one changes the expected steps after it.
    const struct {
        const char* how;
        std::function<void()> move;
        int step;
    } moves[] = {
        {"arrow key", [&] { QTest::keyClick(slider, Qt::Key_Left); }, 4},
        {"Page key", [&] { QTest::keyClick(slider, Qt::Key_PageUp); }, 5},
        {"wheel", [&] { windowtest::turnWheel(*slider, true); }, 6},
        {"click on the track", [&] { windowtest::clickTrack(*slider, false); }, 5},
        {"Home key", [&] { QTest::keyClick(slider, Qt::Key_Home); }, 0},
        {"drag, sent when let go", [&] { windowtest::dragHandleToTheEnd(*slider); }, 9},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.how);
        // Drops what earlier moves sent, so the list compared below belongs to this move alone.
        gains.clear();
        m.move();
        EXPECT_EQ(slider->value(), m.step);
        EXPECT_EQ(child<QLCDNumber>(view, "numObjAlignmentViewGain")->intValue(), m.step);
        // For the drag from 0 to 9 a single entry also shows that the steps passed on the way were
        // not sent.
        EXPECT_EQ(gainsOf(gains), std::vector<int>({AlignmentDlg::GainTable[m.step]}));
    }

    gains.clear();
    // The drag left step 9, whose gain is 1023. The view is not shown again here:
    // imageDisplay(true) alone has to send it.
    view.imageDisplay(false);
    view.imageDisplay(true);
    EXPECT_EQ(gainsOf(gains), std::vector<int>({1023})) << "reopening sends the kept step";

    // Covers the steps the moves above did not reach, each set directly through initDlg().
    for (int step = 0; step < AlignmentView::kSteps; ++step) {
        gains.clear();
        view.initDlg(step);
        EXPECT_EQ(gainsOf(gains), std::vector<int>({AlignmentDlg::GainTable[step]}));
        EXPECT_EQ(view.getExposureValue(step), 0u);
    }
}

TEST(AlignmentView, KeysAndOkActOnlyWhileTheViewIsUp)
{
    AlignmentDlg view;
    QSignalSpy bins(&view, &AlignmentDlg::sigSetBin);
    QSignalSpy stops(&view, &AlignmentDlg::sigStopAlignmentDisplay);
    // QDialog's own handling of Escape would reject the dialog and emit finished; this spy shows
    // that the view does not go that way.
    QSignalSpy finished(&view, &QDialog::finished);
    QTest::keyClick(&view, Qt::Key_F11);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(bins.count(), 0) << "nothing while hidden";
    EXPECT_EQ(stops.count(), 0);

    view.imageDisplay(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Keys reach the view from whichever of its widgets has the focus.
    QSlider* slider = child<QSlider>(view, "hSlideAlignmentViewGain");
    QPushButton* ok = child<QPushButton>(view, "pushButton");
    QWidget* const focused[] = {&view, slider, ok};
    // One press through each widget. The binning must go 1, 2 and back to 0, so a press swallowed
    // by the slider or the button, or one handled twice, changes the list.
    for (QWidget* widget : focused)
        QTest::keyClick(widget, Qt::Key_F11);
    EXPECT_EQ(intsOf(bins), std::vector<int>({1, 2, 0}));
    // Return is worth a check of its own: a QDialog normally clicks its default button on it,
    // which here could close the view.
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_TRUE(view.isVisible()) << "other keys are ignored";
    QTest::keyClick(slider, Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(stops.count(), 1);
    EXPECT_EQ(finished.count(), 0) << "never closed through QDialog";

    // Escape has hidden the view, so it is opened again for the button. The stop count carries on
    // from 1.
    view.imageDisplay(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(stops.count(), 2);
}

TEST(AlignmentView, ShowsFramesOnlyWhileOpen)
{
    AlignmentDlg view;
    // Each stage sends its own colour, so a frame let through at the wrong time shows which stage
    // it came from.
    view.updateAlignmentImage(filled(Qt::red));
    EXPECT_TRUE(child<QLabel>(view, "label")->pixmap().isNull()) << "never opened";

    view.imageDisplay(true);
    view.updateAlignmentImage(filled(Qt::red));
    // imageDisplay(true) alone does not admit frames; the white image stays until show() has made
    // the view visible.
    EXPECT_EQ(shownImage(view), filled(Qt::white)) << "laid out but not shown yet";
    view.show();
    view.updateAlignmentImage(filled(Qt::blue));
    EXPECT_EQ(shownImage(view), filled(Qt::blue));

    view.imageDisplay(false);
    view.updateAlignmentImage(filled(Qt::green));
    // The label keeps its last picture after closing, so blue here means that the green frame was
    // dropped.
    EXPECT_EQ(shownImage(view), filled(Qt::blue)) << "a frame after closing is not shown";
}

TEST(AlignmentLive, GainAndBinningReachTheModule)
{
    auto camera = std::make_shared<ModuleCamera>();
    // A uniform scene, so that the mean grey of a frame can serve as a measure of its brightness.
    camera->setSceneSource(std::make_shared<ImageSceneSource>(cv::Mat(800, 1280, CV_8UC1, cv::Scalar(128))));
    controltest::ControllerRig rig({}, camera);
    ASSERT_TRUE(rig.connect());
    T3MainCtrl& controller = rig.controller();
    SimulatedModule& module = rig.module();
    AlignmentDlg view;
    controltest::wireAlignmentView(controller, view);
    // moduleGain is the module's gain when the image arrived, which is not always the gain the
    // image was exposed with.
    struct Frame {
        double mean;
        unsigned short moduleGain;
    };
    std::vector<Frame> frames;
    // The context object of the connection. Declared after frames, it is destroyed first, which
    // disconnects the lambda before the vector it fills is gone.
    QObject receiver;
    QObject::connect(&controller, &T3MainCtrl::sigUpdateAlignImage, &receiver, [&](QImage image) {
        frames.push_back({meanGrey(image), module.state().camera.gain});
    });

    controltest::openAlignmentView(controller, view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Several frames show that the live view keeps running, and expectGainReached needs at least
    // one for its first frames.back().
    ASSERT_TRUE(spinUntil([&] { return frames.size() >= 3; }));
    EXPECT_EQ(module.state().camera.gain, 256);

    // The user moves the brightness; the module takes the step's gain as four writes that go out
    // together at the end of one frame, between two frame requests, and the frames that follow
    // are exposed with it. Returns the mean grey of the last frame before and after.
    QSlider* slider = child<QSlider>(view, "hSlideAlignmentViewGain");
    const auto expectGainReached = [&](const std::function<void()>& move, unsigned short gain) {
        SCOPED_TRACE(gain);
        const double before = frames.back().mean;
        // The history so far holds the writes of the opening gain, which would otherwise be
        // counted with those of this move.
        module.clearReceivedCommands();
        move();
        EXPECT_TRUE(spinUntil([&] { return module.state().camera.gain == gain; }));
        const size_t changedAt = frames.size();
        // The first frame after the change may still carry the old exposure, so the last of three
        // is taken as the new brightness.
        EXPECT_TRUE(spinUntil([&] { return frames.size() >= changedAt + 3; }));
        // The two middle writes carry the gain's high and low byte: 01 and 80 for 384, 03 and FF
        // for 1023.
        const std::vector<std::vector<unsigned char>> expected = {{0x08, 0x30, 0x42},
                                                                  {0x0A, 0x35, static_cast<unsigned char>(gain >> 8)},
                                                                  {0x0B, 0x35, static_cast<unsigned char>(gain & 0xFF)},
                                                                  {0x08, 0x30, 0x02}};
        std::vector<std::vector<unsigned char>> writes;
        int requestsSeen = 0;
        // The number of frame requests seen before the first write, -1 until there is one. For a
        // request, four writes and another request it becomes 1 and stays so through all four
        // writes, while requestsSeen ends at 2.
        int requestsAtFirstWrite = -1;
        for (const ReceivedCommand& c : module.receivedCommands()) {
            if (c.code == CMD_SENDFRAME)
                ++requestsSeen;
            if (c.code == CMD_IIC_WR) {
                writes.push_back(c.payload);
                if (requestsAtFirstWrite < 0)
                    requestsAtFirstWrite = requestsSeen;
                EXPECT_EQ(requestsSeen, requestsAtFirstWrite) << "a frame request among the gain writes";
            }
        }
        EXPECT_EQ(writes, expected);
        EXPECT_LT(requestsAtFirstWrite, requestsSeen) << "frames followed the writes";
        EXPECT_EQ(frames.back().moduleGain, gain);
        return std::pair<double, double>(before, frames.back().mean);
    };
    // A click on the track: step 6, gain 384 = 0x0180.
    expectGainReached([&] { windowtest::clickTrack(*slider, true); }, 384);
    // A drag to the end: step 9, gain 1023 = 0x03FF. The frame in flight at the writes was
    // exposed before them; the ones after it are brighter.
    const auto [before, after] = expectGainReached([&] { windowtest::dragHandleToTheEnd(*slider); }, 1023);
    // The gain grows by 1023 / 384, about 2.7 times. Asking for 1.5 leaves room for pixels that
    // reach white.
    EXPECT_GT(after, 1.5 * before) << "before " << before << ", after " << after;
    EXPECT_EQ(shownImage(view).size(), QSize(kLiveWidth, kLiveHeight));

    // Each press waits until the module has taken the binning before the next one, so every value
    // of the cycle is seen there and not just the last.
    for (int expectedBin : {1, 2, 0}) {
        QTest::keyClick(&view, Qt::Key_F11);
        EXPECT_TRUE(spinUntil([&] { return module.state().camera.binning == expectedBin; })) << expectedBin;
    }

    QSignalSpy stops(&view, &AlignmentDlg::sigStopAlignmentDisplay);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(stops.count(), 1);
    EXPECT_FALSE(view.isVisible());
    // Counted after the view has closed, so requests made up to then do not matter; only a later
    // one makes the final comparison fail.
    const size_t requests = module.receivedCommands(CMD_SENDFRAME).size();
    // The condition never holds, so the event loop runs for the whole limit and a request still to
    // come has time to appear.
    spinUntil([] { return false; }, 500);
    EXPECT_EQ(module.receivedCommands(CMD_SENDFRAME).size(), requests) << "the live view ended with the view";
}
