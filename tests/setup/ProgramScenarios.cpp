// The cases a driven setup program runs on itself (ProgramDriver.cpp), one gtest suite per
// scenario; the test that starts the program picks the scenario and checks from outside what only
// shows once the program has ended (its exit code, the settings file, the module's state). The
// cases of a suite run in their order on one running program, and its last case closes it.
#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/control/T3MainCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OSXUtil.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "tests/engine/SyntheticPattern.h"
#include "tests/setup/LanguageFileTexts.h"
#include "tests/setup/ProgramWindows.h"
#include "tests/support/CameraText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace programtest;
using simulator::CameraModel;
using testsupport::paramsOf;

namespace {

// Longest wait for a change of the module's connection to reach the window, in ms: the watch
// looks every 5 s while the module is there and every 6 s while it is not, then opening it
// takes 0.8 s.
constexpr int kConnectionChangeMs = 8000;
// The window enables within this time of being shown when the module is plugged in, in ms.
constexpr int kEnabledAfterShowMs = 6000;
// Frames the alignment view shows before its picture is looked at: by then the camera sees the
// open view.
constexpr int kLiveFrames = 5;
// How long nothing may be asked for after the view closed, in ms: dozens of frames' time.
constexpr int kQuietAfterCloseMs = 700;

// Longest calibration from the click to its end, in ms: exposures, transfers, the engine (with
// its budgets lifted in this build) and, for manual marks, the simulated pen at about 0.8 s a mark.
constexpr int kCalibrationMs = 120000;
// Accuracy asked of a stored calibration over the marks' span, in window pixels.
constexpr double kCalibrationTolerance = 2.0;
// Auto calibrations of the memory bench's scenario.
constexpr int kRepeatedRuns = 10;

const char* const kFirmwareLabel = "Firmware Version : ";

// The controls that follow the module's connection; Close is always enabled.
const char* const kConnectionControls[] = {
    "textEditInfo1", "textEditInfo3", "comboLanguage", "checkCeiling",    "checkRear",          "labelUse",
    "labelSel_1",    "labelUseL",     "pushView",      "labelInfo3",      "radioPen",           "radioFinger",
    "labelSel_2",    "comboLens",     "pushAutoCalib", "pushManualCalib", "checkSemiAutoCalib",
};

template <class W> W* mainWidget(const char* name)
{
    return widget<W>("MainDlg", name);
}

T3MainCtrl* controller()
{
    return controllerOf<T3MainCtrl>();
}

bool connectedShown()
{
    return mainWidget<QPushButton>("pushView")->isEnabled()
           && mainWidget<QLabel>("labelFWVersion")->text() == QLatin1String("Firmware Version : 51.12");
}

void expectConnectionControlsEnabled(bool enabled)
{
    for (const char* name : kConnectionControls)
        EXPECT_EQ(mainWidget<QWidget>(name)->isEnabled(), enabled) << name;
    EXPECT_TRUE(mainWidget<QPushButton>("pushClose")->isEnabled());
}

size_t frameRequests()
{
    return simulatedModule()->receivedCommands(CMD_SENDFRAME).size();
}

// The user opens the alignment view, sees the camera's live image on the leftmost screen and
// closes the view with Esc on the keyboard, which ends the live view.
void expectViewShowsTheLiveImageAndEscClosesIt()
{
    click(mainWidget<QPushButton>("pushView"));
    QWidget* view = window("AlignmentDlg");
    ASSERT_TRUE(view != nullptr && view->isVisible());
    // Counted from the showing on: frames that came during the opening's wait were dropped.
    LiveFrames<T3MainCtrl> frames(*controller());
    EXPECT_EQ(view->geometry(), leftmostScreen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() >= kLiveFrames; }, 5000)) << frames.count() << " frames";

    // The picture shown is the camera's last frame, and that is a picture of the screen (the
    // view's dark band and bright image), not a blank.
    QLabel* image = widget<QLabel>("AlignmentDlg", "label");
    const cv::Mat shown = greyMat(image->pixmap().toImage());
    const cv::Mat frame = greyMat(frames.last());
    ASSERT_EQ(shown.size(), frame.size());
    EXPECT_EQ(cv::countNonZero(shown != frame), 0) << "the view shows another picture than the last frame";
    cv::Scalar mean, deviation;
    cv::meanStdDev(frame, mean, deviation);
    EXPECT_GT(deviation[0], 20.0) << "the camera's frame is nearly uniform";

    ASSERT_NO_FATAL_FAILURE(typeKey(view, Qt::Key_Escape));
    ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); })) << "Esc did not close the view";
    const size_t requests = frameRequests();
    QTest::qWait(kQuietAfterCloseMs);
    EXPECT_EQ(frameRequests(), requests) << "the live view goes on after the view closed";
    EXPECT_TRUE(mainWindow()->isVisible());
}

// Runs one calibration as the user starts it (click, with the tuning box ticked first for a
// tuning run) to its end: the calibration window has come and gone, the module has been sent its
// parameters, and no message box was shown.
void calibrate(const char* button, bool tuning)
{
    simulator::SimulatedModule& module = *simulatedModule();
    const size_t sent = module.receivedCommands(CMD_SET_CALIB_PARAMETER).size();
    if (tuning)
        click(mainWidget<QCheckBox>("checkSemiAutoCalib"));
    ASSERT_EQ(mainWidget<QCheckBox>("checkSemiAutoCalib")->isChecked(), tuning);
    QWidget* calibration = window("CalibDlg");
    bool shown = false;
    click(mainWidget<QPushButton>(button));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown = shown || calibration->isVisible();
            return shown && !calibration->isVisible() && controller()->calibrationStep() == T3MainCtrl::kIdle
                   && module.receivedCommands(CMD_SET_CALIB_PARAMETER).size() > sent;
        },
        kCalibrationMs))
        << "step " << controller()->calibrationStep();
    EXPECT_FALSE(mainWidget<QCheckBox>("checkSemiAutoCalib")->isChecked());
    EXPECT_EQ(shownBoxes(), QString()) << "a message box was shown";
}

// Marks whose pen press the module recorded in the last manual stage.
int marksPressed()
{
    const simulator::ModuleState state = simulatedModule()->state();
    return static_cast<int>(std::count(state.manual.recorded.begin(), state.manual.recorded.end(), true));
}

// Point offsets the module was sent with its parameters; -1 when it holds none.
int storedOffsetCount()
{
    const simulator::ModuleState state = simulatedModule()->state();
    return state.calibration ? state.calibration->offsetCount : -1;
}

// What the module stored against its camera's truth, as its state file (ORLIM3_SIMULATED_STATE)
// shows them, over the span of the auto marks of the stored window: worst distance in window
// pixels. Prints the figures under the calibration's name.
double storedCalibrationError(const char* name)
{
    QFile file(qEnvironmentVariable("ORLIM3_SIMULATED_STATE"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName();
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object().value("newer").toObject();
    const QJsonObject calibration = state.value("storedByHost").toObject().value("calibration").toObject();
    const int width = calibration.value("windowWidth").toInt();
    const int height = calibration.value("windowHeight").toInt();
    EXPECT_EQ(QRect(0, 0, width, height), QRect(QPoint(0, 0), leftmostScreen().size()));
    const CameraModel truth(paramsOf(state.value("groundTruth").toObject().value("cameraInCalibrationFrame")));
    const CameraModel::Params stored = paramsOf(calibration.value("parameters"));
    Point2D32f marks[kMaxMarks] = {};
    InitialCalibration(width, height, true, marks);
    const MapError e = compareWithReference(
        stored.data(),
        [&truth](cv::Point2d camera, cv::Point2d* window) {
            *window = truth.cameraToWindow(camera);
            return std::isfinite(window->x) && std::isfinite(window->y);
        },
        width, height, marks);
    std::printf("[ %-8s ] stored calibration against the truth, marks' span: worst %.2f px, RMS %.2f px\n", name,
                e.spanWorst, e.spanRms);
    return e.spanWorst;
}

// The language a language scenario expects, ORLIM3_TEST_LANGUAGE ("JPN"), as its files give it.
struct ExpectedLanguage {
    int number = 0;  // the saved number, id + 1, also its entry in the language list
    QString title;   // C1
    QString nativeName;
};

ExpectedLanguage expectedLanguage()
{
    const QString code = qEnvironmentVariable("ORLIM3_TEST_LANGUAGE");
    ExpectedLanguage expected;
    expected.number = LanguageFileChecker::orlim3eFiles().codes.indexOf(code) + 1;
    EXPECT_GT(expected.number, 0) << code;
    expected.title = setuptest::languageTexts(code).value("C1");
    expected.nativeName = setuptest::languageNames().value(QStringLiteral("L%1").arg(expected.number));
    return expected;
}

void expectWindowIn(const ExpectedLanguage& language)
{
    EXPECT_EQ(mainWindow()->windowTitle(), language.title);
    EXPECT_EQ(mainWidget<QLabel>("labelUseL")->text(), language.nativeName);
    EXPECT_EQ(mainWidget<QComboBox>("comboLanguage")->currentIndex(), language.number);
}

}  // namespace

// The program started with the simulated module plugged in, on an X server of its own.

TEST(WholeProgram, EnablesWithTheModulesFirmwareAndOptions)
{
    ASSERT_NE(simulatedModule(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs))
        << mainWidget<QLabel>("labelFWVersion")->text() << " after " << msSinceMainWindowShown() << " ms";
    expectConnectionControlsEnabled(true);

    const std::array<unsigned char, 4> options = simulatedModule()->state().settings.options;
    EXPECT_EQ(mainWidget<QCheckBox>("checkCeiling")->isChecked(), options[0] != 0);
    EXPECT_EQ(mainWidget<QCheckBox>("checkRear")->isChecked(), options[1] != 0);
    EXPECT_EQ(mainWidget<QRadioButton>("radioFinger")->isChecked(), options[2] != 0);
    EXPECT_EQ(mainWidget<QComboBox>("comboLens")->currentData().toInt(), options[3]);
    for (const char* name : {"pushAutoCalib", "checkSemiAutoCalib", "pushManualCalib"})
        EXPECT_TRUE(mainWidget<QWidget>(name)->isVisible()) << name;
    // The owner hands the mounting and the lens to the calibration window.
    ASSERT_NE(controller(), nullptr);
    EXPECT_EQ(controller()->calibDlg->ceiling, options[0] != 0 ? 1 : 0);
    EXPECT_EQ(controller()->calibDlg->rear, options[1] != 0 ? 1 : 0);
    EXPECT_EQ(controller()->calibDlg->lens, options[3]);
    EXPECT_TRUE(QTest::qWaitFor([] { return !simulatedModule()->state().trackingRunning; }))
        << "the program holds the module: its own tracking is off";
}

TEST(WholeProgram, OptionsChosenInTheWindowReachTheCalibrationWindowAndTheModule)
{
    CalibDlg& calibration = *controller()->calibDlg;
    for (const char* box : {"checkCeiling", "checkRear"}) {
        const bool ceiling = QLatin1String(box) == QLatin1String("checkCeiling");
        int& field = ceiling ? calibration.ceiling : calibration.rear;
        const int before = field;
        click(mainWidget<QCheckBox>(box));
        EXPECT_EQ(field, 1 - before) << box;
        click(mainWidget<QCheckBox>(box));
        EXPECT_EQ(field, before) << box;
    }

    click(mainWidget<QRadioButton>("radioPen"));
    EXPECT_TRUE(QTest::qWaitFor([] { return simulatedModule()->state().touchMode == 0; }));
    click(mainWidget<QRadioButton>("radioFinger"));
    EXPECT_TRUE(QTest::qWaitFor([] { return simulatedModule()->state().touchMode == 1; }));

    auto* lenses = mainWidget<QComboBox>("comboLens");
    QTest::keyClick(lenses, Qt::Key_Up);  // the "-- Select --" entry: no lens
    EXPECT_EQ(calibration.lens, LENS_NONE);
    EXPECT_FALSE(mainWidget<QPushButton>("pushAutoCalib")->isEnabled());
    QTest::keyClick(lenses, Qt::Key_Down);
    EXPECT_EQ(calibration.lens, LENS_3);
    EXPECT_TRUE(mainWidget<QPushButton>("pushAutoCalib")->isEnabled());
}

// The test reads the binning in the module's command log too.
TEST(WholeProgram, ViewStepsTheCamerasBinningByF11)
{
    expectViewStepsTheBinningByF11();
}

TEST(WholeProgram, ViewShowsTheLiveImageFullScreenAndEscClosesIt)
{
    expectViewShowsTheLiveImageAndEscClosesIt();
}

TEST(WholeProgram, AutoCalibratesTheModuleToItsCamerasTruth)
{
    ASSERT_NO_FATAL_FAILURE(calibrate("pushAutoCalib", false));
    // The touch check ends with the coordinate ratio: the test touches landed where they belong.
    ASSERT_TRUE(QTest::qWaitFor([] { return simulatedModule()->state().fixCoord.received; }));
    EXPECT_EQ(simulatedModule()->state().fixCoord.mode, 0);
    EXPECT_LT(storedCalibrationError("auto"), kCalibrationTolerance);
}

// The keys of the calibration window reach it: Delete steps a manual calibration back a mark,
// Esc ends it, and Esc ends an auto calibration; the program goes on. After the calibrations
// that run to their end, so that no cancelled run comes before them.
TEST(WholeProgram, ManualCalibrationStepsBackByDeleteAndEndsByEsc)
{
    auto* calibration = qobject_cast<CalibDlg*>(startedCalibration("pushManualCalib"));
    ASSERT_NE(calibration, nullptr);
    // The simulated user presses a mark about every 0.8 s: the step back is seen before the next.
    ASSERT_TRUE(QTest::qWaitFor([calibration] { return calibration->getCount() == 2; }, kCalibrationMs));
    int countAfterStepBack = -1;
    QObject stepBacks;
    // Connected after the controller, so the count is read once the controller has stepped back.
    QObject::connect(calibration, &CalibDlg::sigMCPrevStepPointer, &stepBacks,
                     [&] { countAfterStepBack = calibration->getCount(); });
    ASSERT_NO_FATAL_FAILURE(typeKey(calibration, Qt::Key_Delete));
    ASSERT_TRUE(QTest::qWaitFor([&] { return countAfterStepBack >= 0; })) << "Delete did not reach the window";
    EXPECT_EQ(countAfterStepBack, 1);
    expectEscCancels<T3MainCtrl>(calibration);
}

TEST(WholeProgram, AutoCalibrationEndsByEsc)
{
    expectEscCancels<T3MainCtrl>(startedCalibration("pushAutoCalib"));
}

// Nothing of the cancelled run is left in the module or the program: the next run calibrates as
// a first one does.
TEST(WholeProgram, AutoAfterACancelledOneCalibratesTheModule)
{
    ASSERT_NO_FATAL_FAILURE(calibrate("pushAutoCalib", false));
    EXPECT_LT(storedCalibrationError("auto after a cancel"), kCalibrationTolerance);
}

// The two calibrations the simulated pen takes part in; the test runs them in a program of their
// own (their marks take most of a minute), with the first case before and the last after them.

TEST(WholeProgram, ManualCalibratesTheModuleWithThePen)
{
    ASSERT_NO_FATAL_FAILURE(calibrate("pushManualCalib", false));
    EXPECT_EQ(marksPressed(), 16);
    EXPECT_EQ(storedOffsetCount(), 0) << "a manual calibration sends no offsets";
    EXPECT_LT(storedCalibrationError("manual"), kCalibrationTolerance);
}

TEST(WholeProgram, TuningCalibratesTheModuleWithThePen)
{
    ASSERT_NO_FATAL_FAILURE(calibrate("pushAutoCalib", true));
    EXPECT_EQ(marksPressed(), 20);
    EXPECT_EQ(storedOffsetCount(), 20) << "the tuning run's point offsets";
    EXPECT_LT(storedCalibrationError("tuning"), kCalibrationTolerance);
}

TEST(WholeProgram, UnpluggingDisablesTheControlsAndHidesTheFullScreenWindows)
{
    click(mainWidget<QPushButton>("pushView"));
    QWidget* view = window("AlignmentDlg");
    ASSERT_TRUE(view->isVisible());

    simulatedModule()->unplug();
    ASSERT_TRUE(QTest::qWaitFor([] { return !mainWidget<QPushButton>("pushView")->isEnabled(); }, kConnectionChangeMs));
    expectConnectionControlsEnabled(false);
    EXPECT_EQ(mainWidget<QLabel>("labelFWVersion")->text(), kFirmwareLabel);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(mainWidget<QComboBox>("comboLens")->currentIndex(), 1) << "the lens stays chosen";
}

TEST(WholeProgram, PluggedInAgainItEnablesAndShowsTheLiveImageAgain)
{
    simulatedModule()->plug();
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kConnectionChangeMs));
    expectConnectionControlsEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([] { return !simulatedModule()->state().trackingRunning; }));
    expectViewShowsTheLiveImageAndEscClosesIt();
}

TEST(WholeProgram, UnpluggingDuringACalibrationHidesItsWindow)
{
    QWidget* calibration = window("CalibDlg");
    click(mainWidget<QPushButton>("pushAutoCalib"));
    ASSERT_TRUE(calibration->isVisible());
    EXPECT_NE(OSXUtil::presentationOptions(), 0) << "the calibration hid the Dock and the menu bar";
    simulatedModule()->unplug();
    ASSERT_TRUE(QTest::qWaitFor([] { return !mainWidget<QPushButton>("pushView")->isEnabled(); }, kConnectionChangeMs));
    EXPECT_FALSE(calibration->isVisible());
    EXPECT_EQ(OSXUtil::presentationOptions(), 0) << "the Dock and the menu bar are back";

    simulatedModule()->plug();
    EXPECT_TRUE(QTest::qWaitFor(connectedShown, kConnectionChangeMs));
}

TEST(WholeProgram, CloseEndsTheProgram)
{
    clickClose();
    EXPECT_FALSE(mainWindow()->isVisible());
}

// Auto calibrations one after the other, as a user repeats them, for the memory bench
// (bench/calibration_memory_bench.cpp): the resident memory once the module is connected and after
// each run.
TEST(RepeatedAuto, ReportsTheResidentMemoryAfterEachRun)
{
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs));
    reportMemoryOverRuns(kRepeatedRuns, [] { calibrate("pushAutoCalib", false); });
    clickClose();
}

// The program started with the simulated module unplugged (ORLIM3_TEST_UNPLUG_AT_START), in the
// language of its settings file, on an X server of its own.
TEST(Screenshots, MainWindowNotConnectedThenConnected)
{
    ASSERT_NE(simulatedModule(), nullptr);
    QWidget* main = mainWindow();
    EXPECT_FALSE(mainWidget<QPushButton>("pushView")->isEnabled());
    EXPECT_EQ(mainWidget<QLabel>("labelFWVersion")->text(), kFirmwareLabel);
    const QImage notConnected = shownWindow(*main, QImage());
    saveScreenshot(notConnected, "not_connected");

    simulatedModule()->plug();
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kConnectionChangeMs));
    saveScreenshot(shownWindow(*main, notConnected), "connected");
    clickClose();
}

// The language ORLIM3_TEST_LANGUAGE chosen in the window's list, with the module plugged in (the
// list is enabled only then).
TEST(Language, ChosenInTheWindow)
{
    const ExpectedLanguage target = expectedLanguage();
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs));
    auto* list = mainWidget<QComboBox>("comboLanguage");
    const Qt::Key key = list->currentIndex() < target.number ? Qt::Key_Down : Qt::Key_Up;
    for (int presses = 0; list->currentIndex() != target.number && presses < list->count(); ++presses)
        QTest::keyClick(list, key);
    expectWindowIn(target);
    clickClose();
}

// The window shows the language ORLIM3_TEST_LANGUAGE from its start.
TEST(Language, InEffectAtStart)
{
    expectWindowIn(expectedLanguage());
    clickClose();
}

// The program closed with Esc while the module is connected. The main window stays on the screen
// while the program closes the module, and the user goes on clicking "Alignment View" there:
// nothing may open. Reports "clicks-while-closing" and "opened-while-closing" (counts).
TEST(ClosingByEsc, ClicksWhileTheProgramClosesTheModuleStartNothing)
{
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs));
    // Counts of clicks and of openings seen after them, reported when the main window goes.
    auto counts = std::make_shared<std::pair<int, int>>(0, 0);
    QObject::connect(mainWindow(), &QObject::destroyed, [counts] {
        reportToTest("clicks-while-closing", counts->first);
        reportToTest("opened-while-closing", counts->second);
    });
    // The calibration window is the first thing the closing program deletes.
    QObject::connect(controller()->calibDlg, &QObject::destroyed, [counts] {
        auto* clicks = new QTimer(mainWindow());
        QObject::connect(clicks, &QTimer::timeout, clicks, [counts] {
            click(mainWidget<QPushButton>("pushView"));
            ++counts->first;
            QWidget* view = window("AlignmentDlg");
            if (view != nullptr && view->isVisible())
                ++counts->second;
        });
        clicks->start(20);
    });
    QTest::keyClick(mainWindow(), Qt::Key_Escape);
}

// The program closed with Esc while the module is connected, and Esc pressed again while it
// closes the module. The second changes nothing: the closing keeps its waits. Reports, once the
// module is closed, "start-tracking" (CMD_START_TRACKING received), "ms-after-start-tracking" (the
// link's wait before it closed the module) and "nested-waits-wait" (1 when a wait in a nested
// event loop still waits).
TEST(ClosingByEscTwice, TheSecondEscLeavesTheClosingItsWaits)
{
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs));
    // The controller goes once it has closed the module.
    QObject::connect(controller(), &QObject::destroyed, [] {
        const std::vector<simulator::ReceivedCommand> tracking =
            simulatedModule()->receivedCommands(CMD_START_TRACKING);
        reportToTest("start-tracking", static_cast<int>(tracking.size()));
        if (!tracking.empty()) {
            const auto since = std::chrono::steady_clock::now() - tracking.back().at;
            reportToTest("ms-after-start-tracking",
                         static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
        }
        QEventLoop loop;
        QTimer::singleShot(1, &loop, [&loop] { loop.exit(1); });
        reportToTest("nested-waits-wait", loop.exec() == 1 ? 1 : 0);
    });
    // The calibration window is the first thing the closing program deletes; the second Esc
    // comes in the closing's first nested wait.
    QObject::connect(controller()->calibDlg, &QObject::destroyed, [] {
        QTimer::singleShot(0, mainWindow(), [] { QTest::keyClick(mainWindow(), Qt::Key_Escape); });
    });
    QTest::keyClick(mainWindow(), Qt::Key_Escape);
}

// The module pulled for a second while the alignment view is up, right after the pass of the
// connection watch that opened it (the next pass is five seconds away), and plugged in again: the
// next pass closes the view and disables the window, as for a module that is gone, the pass after
// opens the module again, and Auto works.
TEST(ShortUnplug, TheViewClosesTheModuleOpensAgainAndAutoWorks)
{
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs));
    click(mainWidget<QPushButton>("pushView"));
    QWidget* view = window("AlignmentDlg");
    ASSERT_TRUE(view != nullptr && view->isVisible());
    LiveFrames<T3MainCtrl> frames(*controller());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() >= 2; }, 5000));
    ASSERT_NO_FATAL_FAILURE(unplugFor(1000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !mainWidget<QPushButton>("pushView")->isEnabled(); }, kConnectionChangeMs))
        << "the module was not released";
    EXPECT_FALSE(view->isVisible());
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kConnectionChangeMs));
    ASSERT_NO_FATAL_FAILURE(calibrate("pushAutoCalib", false));
    clickClose();
}
