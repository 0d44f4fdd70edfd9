#pragma once

// What a driven scenario finds in the running program (see ProgramDriver.cpp): its windows by
// their object names, their widgets, the controller behind them and the simulated module, and
// how a user acts on them. Shared by the test builds of both setup programs. GUI thread only.

#include "simulator/SimulatedModule.h"
#include "tests/setup/QStringPrinting.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QTest>
#include <QWidget>

#include <opencv2/core/mat.hpp>

#include <functional>

#include <gtest/gtest.h>

namespace programtest {

// The top-level widget with this object name ("MainDlg", "AlignmentDlg", "CalibDlg",
// "T3SetupDlg"), shown or not; null when there is none.
QWidget* window(const char* objectName);
inline QWidget* mainWindow()
{
    return window("MainDlg");
}

// The widget of that window with this object name; fails the calling test (and returns null)
// when there is none.
template <class W> W* widget(const char* windowName, const char* name)
{
    QWidget* top = window(windowName);
    W* found = top != nullptr ? top->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(found, nullptr) << windowName << "/" << name;
    return found;
}

// The owner's calibration controller, of the program's class; null when there is none.
template <class Controller> Controller* controllerOf()
{
    QWidget* owner = window("T3SetupDlg");
    return owner != nullptr ? owner->findChild<Controller*>() : nullptr;
}

// The simulated module the program talks to (the tests plug in one); null when the program runs
// on real hardware.
simulator::SimulatedModule* simulatedModule();

// Time since the driver first saw the main window shown, in ms.
qint64 msSinceMainWindowShown();
void markMainWindowShown();

// Appends "key=value" to the report file of the test that started the program
// (ORLIM3_TEST_REPORT).
void reportToTest(const char* key, int value);

// Reports this process's resident memory in KiB, as reportToTest does: "rss-start", then
// "rss-run-<n>" after the n-th of `runs` calls of run. Stops at a fatal failure of run.
void reportMemoryOverRuns(int runs, const std::function<void()>& run);

// The title and text of every message box shown so far (ModalBoxRecorder.cpp), one per line.
QString shownBoxes();

// A click of the main window's Close button, which ends the program.
void clickClose();

// The user pulls the module out for ms and plugs it in again, through the simulated module's
// plug file (ORLIM3_SIMULATED_PLUG_FILE); the program's events run meanwhile. Fails the calling
// test when the module does not follow the file.
void unplugFor(int ms);

// A user's click: on a check box's or radio button's indicator (they take clicks there and on
// their text only), else in the middle.
void click(QWidget* widget);
// Esc to the window's focused widget, or to the window.
void pressEsc(QWidget* window);
// A key pressed and let go on the X server's keyboard (XTest), as a user's key: it goes to the
// window that holds the server's keyboard focus, whatever Qt's own focus says. First waits until
// the window has become the active window, and fails the calling test when it does not.
// Escape, Delete and F11 only.
void typeKey(QWidget* window, Qt::Key key);

// The user opens the alignment view and steps the camera's binning with F11 on the keyboard three
// times (1, 2, 0 reach the module), then closes the view with OK.
void expectViewStepsTheBinningByF11();

// Starts a calibration with the main window's button and returns its window, shown.
QWidget* startedCalibration(const char* button);
// The reports that carry a calibration's outcome to the module, so far: mark positions and
// parameters.
size_t calibrationResultsSent();

// Esc on the keyboard ends the calibration of the shown window: the window goes, the program's
// controller is idle, the module was sent no outcome, and the program goes on without a box.
template <class Controller> void expectEscCancels(QWidget* calibration)
{
    const size_t sent = calibrationResultsSent();
    ASSERT_NO_FATAL_FAILURE(typeKey(calibration, Qt::Key_Escape));
    ASSERT_TRUE(QTest::qWaitFor([calibration] {
        return !calibration->isVisible() && controllerOf<Controller>()->calibrationStep() == Controller::kIdle;
    })) << "step "
        << controllerOf<Controller>()->calibrationStep();
    EXPECT_EQ(calibrationResultsSent(), sent);
    EXPECT_TRUE(mainWindow()->isVisible());
    EXPECT_EQ(shownBoxes(), QString()) << "a message box was shown";
}

// The leftmost screen, where the full-screen windows open and the module's camera looks.
QRect leftmostScreen();
// The image as 8-bit grey, copied.
cv::Mat greyMat(const QImage& image);

// The main window as the X server shows it, once it shows the banner and differs from previous.
QImage shownWindow(QWidget& window, const QImage& previous);
// Saves a shot as program_<ORLIM3_TEST_SCREENSHOT_NAME>_<state>.png in ORLIM3_TEST_SCREENSHOT_DIR.
void saveScreenshot(const QImage& shot, const char* state);

// Every live frame the controller relays while this object lives, as the alignment view got it.
template <class Controller> class LiveFrames {
public:
    explicit LiveFrames(Controller& controller)
    {
        QObject::connect(&controller, &Controller::sigUpdateAlignImage, &m_receiver, [this](QImage image) {
            m_last = image.copy();
            ++m_count;
        });
    }
    int count() const { return m_count; }
    const QImage& last() const { return m_last; }

private:
    QObject m_receiver;
    int m_count = 0;
    QImage m_last;
};

}  // namespace programtest
