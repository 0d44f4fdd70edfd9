// Orlim3Setup's alignment view on the offscreen platform: its form, where it puts its widgets on
// screens 1280 and 1279 pixels wide, the gain and exposure codes of its brightness steps, the Dock
// and menu bar left alone, and the last frame kept from one opening to the next.
#include "setup-older/AlignmentDlg.h"

#include "T3SetupCtrl/link/OSXUtil.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

template <class W> W* child(const QWidget& view, const char* name)
{
    W* widget = view.findChild<W*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QImage filled(Qt::GlobalColor colour)
{
    QImage image(640, 360, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

QImage shownImage(const AlignmentDlg& view)
{
    return child<QLabel>(view, "label")->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
}

// Opens the view as the owner does: the layout, then the window.
void open(AlignmentDlg& view)
{
    view.imageDisplay(true);
    view.show();
}

}  // namespace

TEST(OlderAlignmentForm, TheGroupBoxIsTheBrightnessPanel)
{
    AlignmentDlg view;
    EXPECT_EQ(view.objectName(), "AlignmentDlg");
    EXPECT_EQ(view.windowTitle(), "Dialog");
    EXPECT_EQ(view.size(), QSize(734, 461));
    EXPECT_EQ(view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 23);
    EXPECT_TRUE(child<QGroupBox>(view, "groupBox")->title().isEmpty());
    for (const char* absent : {"frame", "listWidget", "label_O_1", "lineEditC1_b", "pushButtonSetOption"})
        EXPECT_EQ(view.findChild<QWidget*>(absent), nullptr) << absent;
}

// Runs on screens of 1280 x 800 and 1279 x 800 (one ctest entry each).
TEST(OlderAlignmentGeometry, ThePanelSitsRightOfTheImageFrom1280PixelsOnAndUnderItBelow)
{
    struct Case {
        int width;
        QPoint panel;
    };
    const Case cases[] = {
        {1280, QPoint(640 + 325, 400 - 180)},  // right of the image, level with its top
        {1279, QPoint(639 - 115, 400 + 185)},  // under the image
    };
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const Case* c = nullptr;
    for (const Case& candidate : cases) {
        if (candidate.width == screen.width())
            c = &candidate;
    }
    ASSERT_NE(c, nullptr) << "no expectations for a screen " << screen.width() << " pixels wide";
    const int halfW = screen.width() / 2;
    const int halfH = screen.height() / 2;

    AlignmentDlg view;
    open(view);
    EXPECT_EQ(view.geometry(), QRect(QPoint(0, 0), screen));
    EXPECT_TRUE(view.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(view.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QPoint p = c->panel;
    const struct {
        const char* name;
        QRect geometry;
    } placed[] = {
        {"label", QRect(halfW - 320, halfH - 180, 640, 360)},
        {"pushButton", QRect(halfW - 50, screen.height() - 120, 100, 30)},
        {"groupBox", QRect(p, QSize(230, 70))},
        {"label_7", QRect(p + QPoint(5, 7), QSize(100, 16))},
        {"hSlideAlignmentViewGain", QRect(p + QPoint(15, 27), QSize(150, 25))},
        {"numObjAlignmentViewGain", QRect(p + QPoint(180, 27), QSize(45, 25))},
    };
    for (const auto& w : placed) {
        EXPECT_EQ(child<QWidget>(view, w.name)->geometry(), w.geometry) << w.name;
        EXPECT_TRUE(child<QWidget>(view, w.name)->isVisible()) << w.name;
    }
    for (const char* hidden :
         {"cb_touch", "line_topMin", "line_topMax", "line_leftMin", "line_rightMin", "labelMode", "label_3", "label_4",
          "lineEditAddr", "label_8", "lineEditValue", "pushButtonSend", "labelImgPosX", "lineEditImgPosX",
          "labelImgPosY", "lineEditImgPosY", "pushButtonSetImgPos"})
        EXPECT_FALSE(child<QWidget>(view, hidden)->isVisible()) << hidden;

    // The box lies under the brightness widgets: a click on the slider reaches the slider.
    const QSlider* slider = child<QSlider>(view, "hSlideAlignmentViewGain");
    EXPECT_EQ(view.childAt(slider->geometry().center()), slider);
}

TEST(OlderAlignmentView, EachStepSendsItsGainAndExposureCodes)
{
    AlignmentDlg view;
    QSignalSpy codes(&view, &AlignmentDlg::sigCamParamSendWait);
    open(view);
    ASSERT_EQ(codes.count(), 1) << "opening sends the kept step, 5 the first time";
    EXPECT_EQ(codes.first().at(0).value<unsigned short>(), 948);
    EXPECT_EQ(codes.first().at(1).toUInt(), 98304u);

    // The older module takes them as 0x3508/0x3509 = gain, 0x3500 to 0x3502 = exposure.
    const struct {
        int step;
        unsigned short gain;
        unsigned int exposure;
    } steps[] = {{0, 128, 16384}, {5, 948, 98304}, {9, 1944, 163840}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        codes.clear();
        view.initDlg(s.step);
        ASSERT_EQ(codes.count(), 1);
        EXPECT_EQ(codes.first().at(0).value<unsigned short>(), s.gain);
        EXPECT_EQ(codes.first().at(1).toUInt(), s.exposure);
        EXPECT_EQ(view.getGainValue(s.step), s.gain);
        EXPECT_EQ(view.getExposureValue(s.step), s.exposure);
    }

    // The step kept at closing comes back with the next opening.
    view.initDlg(9);
    view.imageDisplay(false);
    codes.clear();
    open(view);
    ASSERT_EQ(codes.count(), 1);
    EXPECT_EQ(codes.first().at(0).value<unsigned short>(), 1944);
    EXPECT_EQ(codes.first().at(1).toUInt(), 163840u);
}

TEST(OlderAlignmentView, OpeningAndClosingLeaveTheDockAndMenuBarAsTheyWere)
{
    for (bool hiddenBefore : {false, true}) {
        SCOPED_TRACE(hiddenBefore ? "hidden before" : "shown before");
        OSXUtil::changeSetting(!hiddenBefore);
        const int before = OSXUtil::presentationOptions();
        AlignmentDlg view;
        open(view);
        EXPECT_EQ(OSXUtil::presentationOptions(), before);
        QTest::keyClick(&view, Qt::Key_Escape);
        view.imageDisplay(false);
        EXPECT_EQ(OSXUtil::presentationOptions(), before);
    }
    OSXUtil::changeSetting(true);
}

TEST(OlderAlignmentView, ASecondOpeningShowsTheLastFrameUntilANewOneComes)
{
    AlignmentDlg view;
    open(view);
    EXPECT_TRUE(child<QLabel>(view, "label")->pixmap().isNull()) << "the first opening shows no image of its own";
    view.updateAlignmentImage(filled(Qt::blue));
    EXPECT_EQ(shownImage(view), filled(Qt::blue));
    view.imageDisplay(false);
    view.updateAlignmentImage(filled(Qt::green));  // dropped while closed

    open(view);
    EXPECT_EQ(shownImage(view), filled(Qt::blue));
    view.updateAlignmentImage(filled(Qt::red));
    EXPECT_EQ(shownImage(view), filled(Qt::red));
}
