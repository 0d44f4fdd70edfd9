// Auto calibration from end to end on an X server of the test's own size (--screen=WxH): the real
// controller and calibration window, and the simulated newer module as a tester sets it up
// through its environment (its camera's true view, its stored record, its state file), its camera
// looking at the X server's screen and its test touches coming back through Qt's input path.
// Each case runs from StartAutoCalibration through the module's answer and the touch check to the
// end, then holds what the module stored against its ground truth, and, after the setup program
// has let the module track again, presses the pen on the screen.
#include "tests/control/ControllerRig.h"
#include "tests/control/MessageBoxRecorder.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "simulator/CalibrationSettings.h"
#include "simulator/CameraModel.h"
#include "simulator/SimulatedBackend.h"
#include "tests/engine/SyntheticPattern.h"
#include "tests/support/CameraText.h"
#include "tests/support/MarkPresses.h"
#include "tests/support/ScopedVariable.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace simulator;
using namespace ModuleProtocol;
using controltest::ControllerRig;
using controltest::MessageBoxRecorder;
using controltest::spinUntil;
using testsupport::cameraText;
using testsupport::paramsOf;
using testsupport::ScopedVariable;

namespace {

// The default firmware of the simulated module, 51.12.
constexpr int kFirmwareNumber = 12;
// Accuracy asked of the stored calibration over the marks' span, and of a pen press, pixels.
constexpr double kCalibrationTolerance = 2.0;
constexpr double kPressTolerance = 3.0;

// Where the camera sees the screen's corners (top-left, top-right, bottom-right, bottom-left) on
// a table, before the mounting turns the view.
const std::array<cv::Point2d, 4> kPoseLevel = {{{140, 80}, {1140, 70}, {1150, 650}, {130, 660}}};
const std::array<cv::Point2d, 4> kPoseLookingUp = {{{200, 60}, {1080, 90}, {1160, 680}, {120, 650}}};
const std::array<cv::Point2d, 4> kPoseTurned = {{{100, 110}, {1170, 70}, {1200, 630}, {90, 640}}};
// The wide lens bows the screen's edges outward: its corners sit further in.
const std::array<cv::Point2d, 4> kPoseWide = {{{250, 140}, {1030, 135}, {1090, 600}, {190, 605}}};

enum class Record {
    None,         // the module holds no previous point offsets: the built-in ones of the lens
    ZeroOffsets,  // a previous record of 20 zero offsets for the run's lens
};

struct Case {
    int width, height;
    eLens lens;
    int ceiling, rear;
    Record record;
    const std::array<cv::Point2d, 4>* pose;
    double lensShift;  // the true lens moves off the lens type's preset by this
};

// Lenses 1 to 4 and the four mountings on each screen size, each lens with and without a record
// (lens 4 never uses one).
const Case kCases[] = {
    {1280, 800, LENS_1, 0, 0, Record::ZeroOffsets, &kPoseLevel, 1.0},
    {1280, 800, LENS_2, 0, 1, Record::None, &kPoseLookingUp, -1.0},
    {1280, 800, LENS_3, 1, 0, Record::ZeroOffsets, &kPoseWide, 0.5},
    {1280, 800, LENS_4, 1, 1, Record::None, &kPoseTurned, 1.0},
    {1920, 1080, LENS_1, 1, 1, Record::None, &kPoseTurned, -1.0},
    {1920, 1080, LENS_2, 1, 0, Record::ZeroOffsets, &kPoseLevel, 1.0},
    {1920, 1080, LENS_3, 0, 0, Record::None, &kPoseWide, -1.0},
    {1920, 1080, LENS_4, 0, 1, Record::ZeroOffsets, &kPoseLookingUp, 0.5},
    {1366, 768, LENS_1, 0, 1, Record::ZeroOffsets, &kPoseLookingUp, 0.5},
    {1366, 768, LENS_2, 1, 1, Record::None, &kPoseTurned, 1.0},
    {1366, 768, LENS_3, 0, 0, Record::ZeroOffsets, &kPoseWide, -0.5},
    {1366, 768, LENS_4, 1, 0, Record::None, &kPoseLevel, -1.0},
};

std::string caseName(const Case& c)
{
    static const char* const kMountings[2][2] = {{"table front", "table rear"}, {"ceiling front", "ceiling rear"}};
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " lens " + std::to_string(c.lens) + " "
           + kMountings[c.ceiling][c.rear] + (c.record == Record::ZeroOffsets ? ", zero-offset record" : ", no record");
}

// The module's true camera: the lens type's preset moved a little, as one module's lens differs
// from its type's, seeing the screen from the pose, turned by the mounting.
CameraModel trueCamera(const Case& c)
{
    RadialLens lens = CameraModel::lensPreset(c.lens, kFirmwareNumber);
    lens.cx += 4.0 * c.lensShift;
    lens.cy -= 3.0 * c.lensShift;
    lens.k1 *= 1.0 + 0.03 * c.lensShift;
    lens.k2 *= 1.0 - 0.03 * c.lensShift;
    CameraModel table;
    EXPECT_TRUE(CameraModel::fromCorners(lens, *c.pose, c.width, c.height, &table));
    return table.mounted(c.ceiling != 0, c.rear != 0);
}

// The desktop under the calibration window: a full-screen window that takes the touches the
// module reports once it tracks again. GUI thread.
class Desk : public QWidget {
public:
    explicit Desk(const QRect& screen)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_AcceptTouchEvents);
        setGeometry(screen);
        show();
    }
    std::vector<QPointF> releases;  // global screen position of each released touch point

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate
            || event->type() == QEvent::TouchEnd) {
            for (const QEventPoint& point : static_cast<QTouchEvent*>(event)->points()) {
                if (point.state() == QEventPoint::Released)
                    releases.push_back(point.globalPosition());
            }
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
};

QRect screenRect()
{
    QRect screens[2];
    T2Utils::getWindowRect(screens);
    return screens[0];
}

// One simulated module set up through the environment, as a tester sets it up, and the real
// controller on it.
class TesterSetUp {
public:
    TesterSetUp(const CameraModel& truth, const Case& c)
    {
        EXPECT_TRUE(m_folder.isValid());
        QByteArray eeprom;
        if (c.record == Record::ZeroOffsets) {
            std::array<unsigned char, kEepromSize> block{};
            writeI32(block.data() + kEepromOffsetCountOffset, 20);
            block[kEepromLensOffset] = static_cast<unsigned char>(c.lens);
            QFile file(m_folder.filePath("eeprom.bin"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(block.data()), static_cast<qint64>(block.size()));
            eeprom = QFile::encodeName(file.fileName());
        }
        const ScopedVariable record(kEepromVariable, eeprom);
        const ScopedVariable camera(kCameraVariable, QByteArray::fromStdString(cameraText(truth.params())));
        const ScopedVariable state(kStateVariable, QFile::encodeName(statePath()));
        std::shared_ptr<SimulatedBackend> backend = backendForSelection("newer");
        m_rig = std::make_unique<ControllerRig>(backend, backend->modules().at(0));
    }

    ControllerRig& rig() { return *m_rig; }
    QString statePath() const { return m_folder.filePath("state.json"); }
    // What the module's state file says now.
    QJsonObject state() const
    {
        QFile file(statePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object().value("newer").toObject();
    }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<ControllerRig> m_rig;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override { language.loadLanguageData(LANG_ENU + 1); }

    // Connects, lets the owner's part set the window's lens and mounting, and runs one auto
    // calibration to its end.
    void calibrate(TesterSetUp& setUp, const Case& c)
    {
        ASSERT_TRUE(setUp.rig().connect());
        T3MainCtrl& controller = setUp.rig().controller();
        ASSERT_TRUE(spinUntil([&] { return controller.currentDeviceType() != DEVICE_NONE; }));
        controller.calibDlg->lens = c.lens;
        controller.calibDlg->ceiling = c.ceiling;
        controller.calibDlg->rear = c.rear;
        controller.StartAutoCalibration();
        ASSERT_TRUE(spinUntil(
            [&] { return controller.calibrationStep() == T3MainCtrl::kIdle && !controller.calibDlg->isVisible(); }));
    }

    LanguageData language;
    MessageBoxRecorder boxes;
};

TEST_F(EndToEnd, AnAutoCalibrationStoresTheCameraThatTheModuleHasAndPressesLandWhereThePenIs)
{
    const QRect screen = screenRect();
    int ran = 0;
    for (const Case& c : kCases) {
        if (c.width != screen.width() || c.height != screen.height())
            continue;
        ++ran;
        const std::string name = caseName(c);
        SCOPED_TRACE(name);
        const CameraModel truth = trueCamera(c);
        TesterSetUp setUp(truth, c);
        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(calibrate(setUp, c));
        T3MainCtrl& controller = setUp.rig().controller();
        EXPECT_EQ(g_val.nCalibResult, 1);
        EXPECT_TRUE(boxes.boxes().empty());
        // The previous record serves lenses 1 to 3 only.
        const bool recordUsed = c.record == Record::ZeroOffsets && c.lens != LENS_4;
        EXPECT_EQ(g_val.nPointTweak, 20);
        EXPECT_EQ(recordUsed, std::all_of(std::begin(g_val.asPointTweak), std::begin(g_val.asPointTweak) + 20,
                                          [](const CvPointF& p) { return p.x == 0.0f && p.y == 0.0f; }));

        // The module takes the ratio after the run has ended; its state file follows at once.
        ASSERT_TRUE(spinUntil([&] { return setUp.rig().module().state().fixCoord.received; }));
        const QJsonObject state = setUp.state();
        const QJsonObject stored = state.value("storedByHost").toObject();
        const QJsonObject calibration = stored.value("calibration").toObject();
        ASSERT_FALSE(calibration.isEmpty()) << "no calibration stored";
        EXPECT_EQ(calibration.value("windowWidth").toInt(), c.width);
        EXPECT_EQ(calibration.value("windowHeight").toInt(), c.height);
        EXPECT_EQ(calibration.value("ceiling").toInt(), c.ceiling);
        EXPECT_EQ(calibration.value("rear").toInt(), c.rear);
        EXPECT_EQ(calibration.value("lens").toInt(), c.lens);
        const QJsonObject ratio = stored.value("fixCoordRatio").toObject();
        EXPECT_EQ(ratio.value("mode").toInt(-1), 0) << "the test touches land where they belong";
        EXPECT_EQ(ratio.value("ratio").toDouble(-1.0), 0.0);

        // The stored map against the truth in the calibration's frame (zero offsets: the fit
        // follows the truth), or against the same fit on the truth's own centres of the marks
        // moved by the built-in offsets.
        const CameraModel::Params storedParams = paramsOf(calibration.value("parameters"));
        const Point2D32f* marks = controller.calibDlg->getCornersWPtr();
        ReferenceMap reference;
        std::shared_ptr<CalibrationWide> offsetFit;
        if (recordUsed) {
            const CameraModel inFrame(
                paramsOf(state.value("groundTruth").toObject().value("cameraInCalibrationFrame")));
            reference = [inFrame](cv::Point2d p, cv::Point2d* w) {
                *w = inFrame.cameraToWindow(p);
                return std::isfinite(w->x) && std::isfinite(w->y);
            };
        } else {
            double target[ModuleProtocol::kCalibParamCount];
            offsetTarget(truth, c.ceiling, c.rear, marks, target);
            offsetFit = std::make_shared<CalibrationWide>();
            offsetFit->setParameters(target);
            reference = [offsetFit](cv::Point2d p, cv::Point2d* w) {
                offsetFit->CalPosition(p.x, p.y, &w->x, &w->y);
                return std::isfinite(w->x) && std::isfinite(w->y);
            };
        }
        const MapError e = compareWithReference(storedParams.data(), reference, c.width, c.height, marks);
        std::printf("[ %-46s ] stored calibration, marks' span: worst %.2f px, RMS %.2f px\n", name.c_str(),
                    e.spanWorst, e.spanRms);
        EXPECT_LT(e.spanWorst, kCalibrationTolerance);
        if (!recordUsed)
            continue;

        // The setup program ends: the module tracks again, and a press comes back as a touch.
        const std::array<cv::Point2d, 9> presses = windowtest::pressesOverMarks(marks);
        setUp.rig().deleteController();
        Desk desk(screen);
        ASSERT_TRUE(spinUntil([&] { return desk.isVisible(); }));
        SimulatedModule& module = setUp.rig().module();
        ASSERT_TRUE(spinUntil([&] { return module.state().trackingRunning; }));
        double worst = 0.0, sumSquares = 0.0;
        for (const cv::Point2d& p : presses) {
            const size_t before = desk.releases.size();
            module.pressPen(p);
            ASSERT_TRUE(spinUntil([&] { return desk.releases.size() > before; })) << "no touch for " << p;
            const QPointF at = desk.releases.back() - QPointF(screen.topLeft());
            const double d = std::hypot(at.x() - p.x, at.y() - p.y);
            worst = std::max(worst, d);
            sumSquares += d * d;
            EXPECT_LT(d, kPressTolerance) << "pen at " << p << ", touch at " << at.x() << ", " << at.y();
        }
        std::printf("[ %-46s ] pen presses at 9 points: worst %.2f px, RMS %.2f px\n", name.c_str(), worst,
                    std::sqrt(sumSquares / 9));
    }
    EXPECT_GT(ran, 0) << "no case for a " << screen.width() << " x " << screen.height() << " screen";
}

TEST_F(EndToEnd, ACameraLookingAwayEndsWithTheFailureBoxAndNothingStored)
{
    const QRect screen = screenRect();
    // The screen lies wholly right of the camera's image.
    std::array<cv::Point2d, 4> away = kPoseLevel;
    for (cv::Point2d& corner : away)
        corner.x += 1500.0;
    CameraModel truth;
    ASSERT_TRUE(CameraModel::fromCorners(CameraModel::lensPreset(LENS_3, kFirmwareNumber), away, screen.width(),
                                         screen.height(), &truth));
    const Case c{screen.width(), screen.height(), LENS_3, 0, 0, Record::None, &away, 0.0};
    TesterSetUp setUp(truth, c);
    ASSERT_NO_FATAL_FAILURE(calibrate(setUp, c));
    EXPECT_EQ(g_val.nCalibResult, 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.boxes()[0].text, language.getMessageBoxStr(13));
    const SimulatedModule& module = setUp.rig().module();
    EXPECT_TRUE(module.receivedCommands(CMD_SET_CALIB_PARAMETER).empty());
    EXPECT_TRUE(module.receivedCommands(CMD_SEND_COORD).empty());
    EXPECT_TRUE(setUp.state().value("storedByHost").toObject().value("calibration").isNull());
}

}  // namespace
