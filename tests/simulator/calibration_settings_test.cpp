// The calibration side's settings from the environment: each value, its range, and the one
// warning line that a bad value costs.
#include "simulator/CalibrationSettings.h"

#include "simulator/ModuleStateJson.h"
#include "simulator/SimulatedBackend.h"
#include "tests/support/CameraText.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

using namespace simulator;
using testsupport::cameraText;

namespace {

// Checks how calibrationSettingsFromEnvironment turns environment variables into settings, and
// that a simulated backend built under them uses them. In the table test each row goes through
// readWith, which sets one variable, reads the settings and counts the lines printed on stderr; a
// refused value must leave the default and cost one line. The last test follows a stop command
// from the host side to the state file on disk. The environment belongs to the whole process, so a
// variable left set would leak into the next read.
struct Setting {
    const char* variable;
    std::string value;
    bool taken;  // false: the default stays, with one warning line
};

// The count is the number of newlines on stderr during the read, so anything else printed there
// meanwhile would count as a warning too. The variable is unset before returning, so that the next
// case starts from the defaults.
CalibrationSettings readWith(const Setting& s, int* warnings)
{
    setenv(s.variable, s.value.c_str(), 1);
    testing::internal::CaptureStderr();
    const CalibrationSettings settings = calibrationSettingsFromEnvironment();
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv(s.variable);
    *warnings = static_cast<int>(std::count(err.begin(), err.end(), '\n'));
    return settings;
}

}  // namespace

TEST(CalibrationSettings, DefaultsWithoutTheVariables)
{
    // The shell that starts the tests may have exported some of these, and the defaults show only
    // once they are gone.
    for (const char* v : {kCameraVariable, kStateVariable, kTouchScaleVariable, kPenNoiseVariable, kPenHoldVariable,
                          kPenMissesVariable})
        unsetenv(v);
    const CalibrationSettings s = calibrationSettingsFromEnvironment();
    EXPECT_FALSE(s.camera);
    EXPECT_TRUE(s.statePath.empty());
    EXPECT_EQ(s.touchScale, cv::Point2d(1.0, 1.0));
    EXPECT_EQ(s.pen.noise, 0.5);
    EXPECT_EQ(s.pen.holdMs, 500);
    EXPECT_FALSE(s.pen.misses);
}

TEST(CalibrationSettings, TakesValuesInRangeAndWarnsOnceForEachOther)
{
    // The text holds 13 numbers: eight of the projection, then the five of the lens, starting with
    // its centre. The cases below add one, drop one, or spoil one group at a time.
    const std::string camera = cameraText(CameraModel::standard(1280, 800).params());
    const Setting cases[] = {
        {kCameraVariable, camera, true},
        {kCameraVariable, camera + ",1", false},                        // 14 numbers
        {kCameraVariable, camera.substr(0, camera.rfind(',')), false},  // 12 numbers
        {kCameraVariable, "0,0,0,0,0,0,0,0,640,360,0,0,0", false},      // singular projection
        {kCameraVariable, "1,0,0,0,1,0,0,0,1500,360,0,0,0", false},     // lens centre off the sensor
        {kCameraVariable, "1,0,0,0,1,0,0,0,640,360,nan,0,0", false},
        {kTouchScaleVariable, "1.01,1", true},
        {kTouchScaleVariable, "0.4,1", false},
        {kTouchScaleVariable, "1, 1", false},
        {kTouchScaleVariable, "1", false},
        {kPenNoiseVariable, "0", true},
        {kPenNoiseVariable, "2.5", true},
        {kPenNoiseVariable, "-0.1", false},
        {kPenNoiseVariable, "21", false},
        {kPenHoldVariable, "120", true},
        {kPenHoldVariable, "0", true},
        {kPenHoldVariable, "12.5", false},
        {kPenHoldVariable, "10001", false},
        {kPenMissesVariable, "1", true},
        {kPenMissesVariable, "yes", false},
    };
    for (const Setting& s : cases) {
        int warnings = 0;
        const CalibrationSettings read = readWith(s, &warnings);
        EXPECT_EQ(warnings, s.taken ? 0 : 1) << s.variable << "=" << s.value;
        // A value counts as taken when it differs from a default-constructed CalibrationSettings.
        // A row marked true must therefore not use the default itself: a hold of 500 or a noise of
        // 0.5 would read as unchanged and fail.
        const CalibrationSettings defaults;
        const std::string name = s.variable;
        bool changed = false;
        if (name == kCameraVariable)
            changed = read.camera.has_value();
        else if (name == kTouchScaleVariable)
            changed = read.touchScale != defaults.touchScale;
        else if (name == kPenNoiseVariable)
            changed = read.pen.noise != defaults.pen.noise;
        else if (name == kPenHoldVariable)
            changed = read.pen.holdMs != defaults.pen.holdMs;
        else if (name == kPenMissesVariable)
            changed = read.pen.misses != defaults.pen.misses;
        EXPECT_EQ(changed, s.taken) << s.variable << "=" << s.value;
    }
    int warnings = 0;
    const CalibrationSettings read = readWith({kCameraVariable, camera, true}, &warnings);
    ASSERT_TRUE(read.camera);
    // Compares doubles exactly, so the text must carry enough digits to survive the round trip.
    EXPECT_EQ(read.camera->params(), CameraModel::standard(1280, 800).params()) << "read back exactly";
    EXPECT_EQ(readWith({kTouchScaleVariable, "1.01,0.98", true}, &warnings).touchScale, cv::Point2d(1.01, 0.98));
    EXPECT_EQ(readWith({kStateVariable, "/tmp/state.json", true}, &warnings).statePath, "/tmp/state.json");
}

TEST(CalibrationSettings, TheSimulatedBackendTakesTheCameraAndWritesTheStateFile)
{
    // Declared before the backend, so that the backend's reference is dropped before the folder is
    // deleted with the state file in it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("state.json");
    // A pose of the tester's: the standard view of another screen, turned for a ceiling mount.
    const CameraModel pose = CameraModel::standard(1920, 1080).mounted(true, false);
    setenv(kCameraVariable, cameraText(pose.params()).c_str(), 1);
    setenv(kStateVariable, path.toLocal8Bit().constData(), 1);
    // Both variables are unset straight after this call, so the backend has to pick them up while
    // it is being built.
    const std::shared_ptr<SimulatedBackend> backend = backendForSelection("both");
    unsetenv(kCameraVariable);
    unsetenv(kStateVariable);
    ASSERT_TRUE(backend);

    for (const std::shared_ptr<SimulatedModule>& module : backend->modules()) {
        unsigned char buffer[ModuleProtocol::kWriteSize];
        ASSERT_TRUE(ModuleProtocol::buildCommandReport(CMD_STOP_TRACKING, nullptr, 0, buffer));
        ASSERT_EQ(module->hostWrite(ModuleInterface::Command, module->session(), buffer, sizeof buffer),
                  ModuleProtocol::kWriteSize);
        // Handling runs beside the test, so it waits up to two seconds for one stop command per
        // module.
        ASSERT_TRUE(module->waitForCommands(CMD_STOP_TRACKING, 1, std::chrono::milliseconds(2000)));
    }
    // Each module writes its part once it has handled the command.
    QJsonObject state;
    // Polls for at most 200 x 10 ms = 2 s, until both modules' entries are there. A missing or
    // half-written file leaves the object without them, and the loop simply tries again.
    for (int wait = 0; wait < 200 && state.size() < 2; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            state = QJsonDocument::fromJson(file.readAll()).object();
    }
    ASSERT_TRUE(state.contains("newer"));
    ASSERT_TRUE(state.contains("older"));
    const QJsonObject newer = state.value("newer").toObject();
    EXPECT_FALSE(newer.value("storedByHost").toObject().value("trackingRunning").toBool());
    // The pose was turned before its numbers were written out, so the file must show the turned
    // numbers and not those of the plain standard view.
    EXPECT_EQ(newer.value("groundTruth").toObject().value("camera").toArray(), paramsJson(pose.params()));
}
