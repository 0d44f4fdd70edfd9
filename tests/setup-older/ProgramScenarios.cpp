// The cases a driven Orlim3Setup runs on itself (tests/setup/ProgramDriver.cpp), one gtest suite
// per scenario, against the simulated older module whose camera and pen look at the leftmost
// screen. The test that starts the program picks the scenario and the module's firmware, and
// checks from outside what only shows once the program has ended.
#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "setup-older/CalibDlg.h"
#include "setup-older/MainDlg.h"
#include "setup-older/engine/ACResultBlock.h"
#include "setup-older/control/T3MainCtrl.h"
#include "setup/T3SetupDlgBase.h"
#include "simulator/CameraModel.h"
#include "tests/older-engine/OlderViews.h"
#include "tests/setup/ProgramWindows.h"
#include "tests/support/CameraText.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <opencv2/core.hpp>

#include <cmath>

using namespace programtest;
using simulator::CameraModel;
using testsupport::paramsOf;

namespace {

// The window enables within this time of being shown when the module is plugged in, in ms.
constexpr int kEnabledAfterShowMs = 6000;
// Longest wait for a change of the module's connection to reach the window, in ms: the watch
// looks every 5 s, then opening the module takes 0.6 s.
constexpr int kConnectionChangeMs = 8000;
// The keep-alive's period of 3 s and a little, in ms.
constexpr int kKeepAliveMs = 4000;
// Longest calibration from the click to its end, in ms: exposures, transfers, the host's
// recognition and fit or, for the manual marks, the simulated pen at about 0.8 s a mark.
constexpr int kCalibrationMs = 120000;
// Accuracy asked of the host's calibration over the middle of the screen, in window pixels.
constexpr double kCalibrationTolerance = 2.0;
// Auto calibrations of the memory bench's scenario.
constexpr int kRepeatedRuns = 10;
// Frames the alignment view shows before its picture is looked at.
constexpr int kLiveFrames = 5;

template <class W> W* mainWidget(const char* name)
{
    return widget<W>("MainDlg", name);
}

T3MainCtrl* olderController()
{
    return controllerOf<T3MainCtrl>();
}

// The firmware the test gave the module (ORLIM3_SIMULATED_OLDER_FIRMWARE), as the window shows it.
QString firmwareText()
{
    return qEnvironmentVariable("ORLIM3_SIMULATED_OLDER_FIRMWARE", "30.05");
}

// The window shows the module connected. The firmware label can come first, and until the first
// connection state the controls keep their form's state, Auto enabled included: only once that
// state is there does Auto follow the resolution choice.
bool connectedShown()
{
    const bool resolutionChosen = mainWidget<QRadioButton>("radioResXGA")->isChecked()
                                  || mainWidget<QRadioButton>("radioResWXGA")->isChecked()
                                  || mainWidget<QRadioButton>("radioResFHD")->isChecked();
    return mainWidget<QPushButton>("pushView")->isEnabled()
           && mainWidget<QPushButton>("pushAutoCalib")->isEnabled() == resolutionChosen
           && mainWidget<QLabel>("labelFWVersion")->text() == "Firmware Version : " + firmwareText();
}

// The older module's part of its state file (ORLIM3_SIMULATED_STATE).
QJsonObject moduleState()
{
    QFile file(qEnvironmentVariable("ORLIM3_SIMULATED_STATE"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName();
    return QJsonDocument::fromJson(file.readAll()).object().value("older").toObject();
}

// The resolution an Auto scenario chooses, ORLIM3_TEST_RESOLUTION ("FHD"), WXGA when unset: its
// eResolution and its button.
struct ChosenResolution {
    eResolution resolution;
    const char* button;
};

ChosenResolution chosenResolution()
{
    if (qEnvironmentVariable("ORLIM3_TEST_RESOLUTION") == QLatin1String("FHD"))
        return {RESOLUTION_FHD, "radioResFHD"};
    return {RESOLUTION_WXGA, "radioResWXGA"};
}

// The parameters the host sent for the resolution the scenario chose against the map the older
// method defines for the module's camera truth (the same fit on the true centroids of the discs it
// found), worst over the discs' span in window pixels; also held against the camera's own map,
// only for a gross error (the method's fixed point offsets are made for the real module's lens).
double storedCalibrationError(eResolution resolution)
{
    const QJsonObject state = moduleState();
    const QJsonObject stored = state.value("storedByHost").toObject().value("calibration").toObject();
    const QSize size = leftmostScreen().size();
    EXPECT_EQ(QSize(stored.value("windowWidth").toInt(), stored.value("windowHeight").toInt()), size);
    const CameraModel truth(paramsOf(state.value("groundTruth").toObject().value("camera")));
    const CameraModel::Params params = paramsOf(stored.value("parameters"));
    CalibDlg* window = olderController()->calibDlg;
    Point2D32f drawn[kMaxMarks];
    const cv::Mat scene = older_views::drawOlderPattern(size.width(), size.height(), window->ceiling, drawn);
    const MapError method =
        older_views::methodError(params.data(), truth, resolution, window->ceiling, window->rear, scene,
                                 window->getCornersWPtr(), size.width(), size.height());
    const MapError camera = older_views::cameraError(params.data(), truth, window->ceiling, window->rear,
                                                     window->getCornersWPtr(), size.width(), size.height());
    std::printf("[ host fit ] stored calibration, discs' span: against the method's map worst %.2f px, against the "
                "camera's own map worst %.2f px\n",
                method.spanWorst, camera.spanWorst);
    EXPECT_LT(camera.spanWorst, 25.0);
    return method.spanWorst;
}

// Runs one calibration as the user starts it to its end: the calibration window has come and
// gone and the controller is idle, without a message box.
void calibrate(const char* button)
{
    QWidget* calibration = window("CalibDlg");
    bool shown = false;
    click(mainWidget<QPushButton>(button));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown = shown || calibration->isVisible();
            return shown && !calibration->isVisible() && olderController()->calibrationStep() == T3MainCtrl::kIdle;
        },
        kCalibrationMs))
        << "step " << olderController()->calibrationStep();
    EXPECT_EQ(shownBoxes(), QString()) << "a message box was shown";
}

}  // namespace

// The program started with the simulated older module plugged in, on an X server of its own.

TEST(OlderProgram, EnablesWithTheModulesFirmware)
{
    ASSERT_NE(simulatedModule(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs))
        << mainWidget<QLabel>("labelFWVersion")->text() << " after " << msSinceMainWindowShown() << " ms";
    for (const char* name : {"pushView", "pushManualCalib", "radioPen", "radioFinger", "checkCeiling", "checkRear",
                             "comboLanguage", "groupResolution"})
        EXPECT_TRUE(mainWidget<QWidget>(name)->isEnabled()) << name;
    // Type 1 (firmware 40.) offers XGA; type 2 (30.) does not.
    const bool typeOne = firmwareText().startsWith("40.");
    EXPECT_EQ(mainWidget<QRadioButton>("radioResXGA")->isVisible(), typeOne);
    EXPECT_TRUE(QTest::qWaitFor([] { return !simulatedModule()->state().trackingRunning; }))
        << "the program holds the module: its own tracking is off";

    // No resolution was stored: Auto waits for one, Manual does not.
    EXPECT_FALSE(mainWidget<QPushButton>("pushAutoCalib")->isEnabled());
    EXPECT_TRUE(mainWidget<QPushButton>("pushManualCalib")->isEnabled());
    click(mainWidget<QRadioButton>("radioResWXGA"));
    EXPECT_TRUE(mainWidget<QPushButton>("pushAutoCalib")->isEnabled());
}

TEST(OlderProgram, ViewShowsTheLiveImageFullScreenAndEscClosesIt)
{
    click(mainWidget<QPushButton>("pushView"));
    QWidget* view = window("AlignmentDlg");
    ASSERT_TRUE(view != nullptr && view->isVisible());
    LiveFrames<T3MainCtrl> frames(*olderController());
    EXPECT_EQ(view->geometry(), leftmostScreen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() >= kLiveFrames; }, 5000)) << frames.count() << " frames";
    const cv::Mat shown = greyMat(widget<QLabel>("AlignmentDlg", "label")->pixmap().toImage());
    const cv::Mat frame = greyMat(frames.last());
    ASSERT_EQ(shown.size(), frame.size());
    EXPECT_EQ(cv::countNonZero(shown != frame), 0) << "the view shows another picture than the last frame";
    cv::Scalar mean, deviation;
    cv::meanStdDev(frame, mean, deviation);
    EXPECT_GT(deviation[0], 20.0) << "the camera's frame is nearly uniform";
    ASSERT_NO_FATAL_FAILURE(typeKey(view, Qt::Key_Escape));
    EXPECT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); })) << "Esc did not close the view";
}

// The test reads the binning in the module's command log too.
TEST(OlderProgram, ViewStepsTheCamerasBinningByF11)
{
    expectViewStepsTheBinningByF11();
}

TEST(OlderProgram, ManualCalibratesWithThePen)
{
    ASSERT_NO_FATAL_FAILURE(calibrate("pushManualCalib"));
    ASSERT_TRUE(QTest::qWaitFor([] { return simulatedModule()->state().older.manualCheck.has_value(); }));
    EXPECT_EQ(simulatedModule()->state().older.manualCheck->result, 1);
}

// The keys of the calibration window reach it: Esc ends a manual and an auto calibration (WXGA,
// chosen above), and the program goes on. After the calibration that runs to its end, so that no
// cancelled run comes before it.
TEST(OlderProgram, ManualCalibrationEndsByEsc)
{
    expectEscCancels<T3MainCtrl>(startedCalibration("pushManualCalib"));
}

TEST(OlderProgram, AutoCalibrationEndsByEsc)
{
    expectEscCancels<T3MainCtrl>(startedCalibration("pushAutoCalib"));
}

TEST(OlderProgram, CloseEndsTheProgram)
{
    clickClose();
    EXPECT_FALSE(mainWindow()->isVisible());
}

// Auto as the user starts it, with a resolution chosen first (chosenResolution), on the module the
// test plugged in: one that checks the marks' positions the host sent and calibrates itself, or
// one that leaves the recognition and the fit to the host, which accepts its fit.
TEST(OlderAuto, CalibratesWithTheChosenResolution)
{
    const ChosenResolution chosen = chosenResolution();
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs));
    EXPECT_FALSE(mainWidget<QPushButton>("pushAutoCalib")->isEnabled()) << "no resolution was stored";
    click(mainWidget<QRadioButton>(chosen.button));
    ASSERT_TRUE(mainWidget<QPushButton>("pushAutoCalib")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(calibrate("pushAutoCalib"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulatedModule()->state().older.resolution == chosen.resolution; }));
    if (olderController()->processACinFW()) {
        const simulator::ModuleState state = simulatedModule()->state();
        ASSERT_TRUE(state.older.autoCheck.has_value());
        EXPECT_EQ(state.older.autoCheck->result, 1);
        EXPECT_FALSE(state.older.parameters.has_value()) << "the host computes nothing in this case";
    } else {
        EXPECT_EQ(older::g_val.nCalibResult, 1);
        ASSERT_TRUE(QTest::qWaitFor([] { return simulatedModule()->state().older.parameters.has_value(); }));
        EXPECT_LT(storedCalibrationError(chosen.resolution), kCalibrationTolerance);
    }
    clickClose();
}

// Auto calibrations one after the other with WXGA chosen, as a user repeats them, for the memory
// bench (bench/calibration_memory_bench.cpp): the resident memory once the module is connected and
// after each run.
TEST(OlderRepeatedAuto, ReportsTheResidentMemoryAfterEachRun)
{
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs));
    click(mainWidget<QRadioButton>("radioResWXGA"));
    reportMemoryOverRuns(kRepeatedRuns, [] { calibrate("pushAutoCalib"); });
    clickClose();
}

// The program holds the module and runs a manual calibration, which takes the simulated pen many
// seconds; meanwhile the test starts a second program, which must be refused without touching the
// module. The test creates the file ORLIM3_TEST_SECOND_ENDED once the second has ended. Reports
// "calibrating=1" when the run has started, and "second-ended-during-calibration" (0 or 1).
TEST(SecondStart, TheCalibrationGoesOnUndisturbed)
{
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs));
    const QString secondEnded = qEnvironmentVariable("ORLIM3_TEST_SECOND_ENDED");
    bool endedDuringRun = false;
    QWidget* calibration = window("CalibDlg");
    click(mainWidget<QPushButton>("pushManualCalib"));
    ASSERT_TRUE(calibration->isVisible());
    reportToTest("calibrating", 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (olderController()->calibrationStep() == T3MainCtrl::kIdle)
                return true;
            endedDuringRun = endedDuringRun || QFile::exists(secondEnded);
            return false;
        },
        kCalibrationMs));
    reportToTest("second-ended-during-calibration", endedDuringRun ? 1 : 0);
    EXPECT_FALSE(calibration->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([] { return simulatedModule()->state().older.manualCheck.has_value(); }));
    EXPECT_EQ(simulatedModule()->state().older.manualCheck->result, 1);
    EXPECT_EQ(shownBoxes(), QString());
    clickClose();
}

// The test stored WXGA and the language number 7 (English, id 6). The window starts with them; the
// user chooses 1080p and starts Auto, which asks the module for that choice, not the stored one,
// then cancels the calibration and closes the program, which stores the choice.
TEST(Settings, StoredResolutionStartsTheWindowAndTheChoiceMadeThereIsUsedAndKept)
{
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs));
    auto* main = qobject_cast<MainDlg*>(mainWindow());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->eCurResolution, RESOLUTION_WXGA);
    EXPECT_TRUE(mainWidget<QRadioButton>("radioResWXGA")->isChecked());
    EXPECT_EQ(qobject_cast<T3SetupDlgBase*>(window("T3SetupDlg"))->getLanguageData()->getLanguageId(), 6);
    EXPECT_TRUE(mainWidget<QPushButton>("pushAutoCalib")->isEnabled());

    click(mainWidget<QRadioButton>("radioResFHD"));
    click(mainWidget<QPushButton>("pushAutoCalib"));
    QWidget* calibration = window("CalibDlg");
    ASSERT_TRUE(calibration->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([] { return simulatedModule()->state().older.resolution == RESOLUTION_FHD; }))
        << simulatedModule()->state().older.resolution;
    pressEsc(calibration);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !calibration->isVisible() && olderController()->calibrationStep() == T3MainCtrl::kIdle; }));
    clickClose();
}

// The program in the language of its settings file, with the module plugged in, on an X server of
// its own: the main window connected, with WXGA chosen.
TEST(OlderScreenshots, MainWindowConnected)
{
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs));
    click(mainWidget<QRadioButton>("radioResWXGA"));
    EXPECT_TRUE(mainWidget<QRadioButton>("radioResWXGA")->isChecked());
    saveScreenshot(shownWindow(*mainWindow(), QImage()), "connected");
    clickClose();
}

// The module pulled for a second during a manual calibration, soon after a pass of the connection
// watch (the next is five seconds away), and plugged in again: the next pass ends the run, hides
// its window and disables the main window, as for a module that is gone, instead of enabling it
// again; the pass after opens the module again, and Auto works.
TEST(ShortUnplug, TheManualRunEndsTheModuleOpensAgainAndAutoWorks)
{
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kEnabledAfterShowMs));
    click(mainWidget<QRadioButton>("radioResWXGA"));
    // Every pass reports the connection.
    int passes = 0;
    QObject receiver;
    QObject::connect(olderController(), &T3MainCtrl::sigChangeUIState, &receiver, [&passes] { ++passes; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes > 0; }, kConnectionChangeMs));
    QWidget* calibration = window("CalibDlg");
    click(mainWidget<QPushButton>("pushManualCalib"));
    ASSERT_TRUE(calibration->isVisible());
    const auto marksAsked = [] {
        int asked = 0;
        for (const simulator::ReceivedCommand& c : simulatedModule()->receivedCommands(CMD_MC_PATTERN_START))
            asked += c.copy ? 0 : 1;
        return asked;
    };
    const int before = marksAsked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return marksAsked() >= before + 2; }, kConnectionChangeMs));
    ASSERT_NO_FATAL_FAILURE(unplugFor(1000));
    const int passesAtReplug = passes;
    ASSERT_TRUE(QTest::qWaitFor([] { return !mainWidget<QPushButton>("pushView")->isEnabled(); }, kConnectionChangeMs))
        << "the module was not released";
    QCoreApplication::processEvents();  // the counter's report of the same pass
    EXPECT_EQ(passes, passesAtReplug + 1) << "released by the next pass";
    EXPECT_FALSE(calibration->isVisible());
    EXPECT_EQ(olderController()->calibrationStep(), T3MainCtrl::kIdle);
    ASSERT_TRUE(QTest::qWaitFor(connectedShown, kConnectionChangeMs));
    // Counted from the replug on, as the module powered up again.
    EXPECT_TRUE(QTest::qWaitFor([] { return simulatedModule()->state().setupAlives > 0; }, kKeepAliveMs))
        << "the keep-alive reaches the module again";
    ASSERT_NO_FATAL_FAILURE(calibrate("pushAutoCalib"));
    ASSERT_TRUE(QTest::qWaitFor([] { return simulatedModule()->state().older.autoCheck.has_value(); }));
    EXPECT_EQ(simulatedModule()->state().older.autoCheck->result, 1);
    clickClose();
}
