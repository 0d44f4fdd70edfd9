// The simulated newer module's calibration side through the real module link, with the real
// calibration window on the leftmost screen: writing a calibration, test touches, the manual stage
// with the simulated user's pen, presses once calibrated, and the state file.
#include "LinkHarness.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/control/CalibrationRun.h"
#include "T3SetupCtrl/control/ManualMarkStepping.h"
#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "simulator/CalibrationFrame.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ModuleStateFile.h"
#include "simulator/ModuleStateJson.h"
#include "simulator/ScreenSceneSource.h"
#include "simulator/ScreenTouchInjector.h"
#include "tests/support/MarkPresses.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

using namespace simulator;
using namespace ModuleProtocol;
using linktest::spinUntil;

namespace {

// Wait that shows that nothing comes, ms: longer than any answer of an idle module.
constexpr int kSilenceMs = 300;

// The controller's side of a manual stage, as far as the module's answers and the window's
// animation drive it: mark done, animation end, mark end (next mark, repeat, or the points).
class ManualDriver : public QObject {
public:
    // Wires the round trip of one mark: sigMCDone records it in the window, sigMCNextStepPointer
    // accepts it, and sigMCNextStep decides what to ask of the module next. The test asks for the
    // first mark itself; the later requests come from here.
    ManualDriver(CamDevCtrl& link, CalibDlg& dlg, int marks)
        : m_link(link)
        , m_dlg(dlg)
        , m_marks(marks)
    {
        connect(&link, &CamDevCtrl::sigMCDone, this, [this] {
            ++dones;
            mark_stepping::markRecorded(m_dlg);
        });
        connect(&dlg, &CalibDlgBase::sigMCNextStepPointer, this, [this] { mark_stepping::markAccepted(m_dlg); });
        connect(&link, &CamDevCtrl::sigMCNextStep, this, [this](int* buf, int len) {
            // sigMCNextStep brings two kinds of answer, told apart by their length alone: the
            // table of points, whose ints are really floats, or a mark end with the mark's index
            // in buf[0].
            if (len == kInputPointLength) {
                const float* pairs = reinterpret_cast<const float*>(buf);
                points.assign(pairs, pairs + 2 * kMaxPointOffsets);
                return;
            }
            ends.push_back(buf[0]);
            // An empty result sends nothing to the module. Otherwise end->mark is the mark to ask
            // for.
            const std::optional<mark_stepping::MarkEnd> end = mark_stepping::markEnded(m_dlg, m_run, m_marks, buf[0]);
            if (!end)
                return;
            switch (end->kind) {
            case mark_stepping::MarkEnd::RepeatMark:  // ended before the window accepted it
                ++repeats;
                m_link.send_mc_pattern_start(end->mark);
                break;
            case mark_stepping::MarkEnd::AskMark:
                m_link.send_mc_pattern_start(end->mark);
                break;
            case mark_stepping::MarkEnd::AllMarksDone:
                // Asked for only after the last mark; the answer comes back through this same slot
                // and fills points.
                m_link.send_mc_get_input_point();
                break;
            }
        });
    }

    int dones = 0;
    int repeats = 0;
    std::vector<int> ends;      // mark index of each RES_MC_PATTERN_END
    std::vector<float> points;  // the 25 pairs of DAT_MC_INPUT_POINT once it came

private:
    CamDevCtrl& m_link;
    CalibDlg& m_dlg;
    CalibrationRun m_run;  // never ends: the stage goes on to its points
    int m_marks;
};

// Puts the module's camera and pen and the real calibration window on one screen. Calibrations
// written by the tests are derived from m_truth, the model that also forms the camera's pictures,
// so expected positions can be calculated instead of measured.
class CalibrationLink : public linktest::LinkFixture {
protected:
    void SetUp() override
    {
        // These counts are globals, not members; TearDown sets them back to 0 so that they do not
        // leak into the next test.
        MAX_CORNERS_WIDE_AC = 20;
        MAX_CORNERS_WIDE_MC = 16;
        QRect screens[2];
        T2Utils::getWindowRect(screens);
        m_screenRect = screens[0];
        // Built for this screen's size, so that cameraToWindow gives window pixels that compare
        // directly with the window's marks.
        m_truth = CameraModel::standard(m_screenRect.width(), m_screenRect.height());
        m_screen = std::make_shared<ScreenSceneSource>();
        // A fatal failure in SetUp skips the test's body but not TearDown, whose resets also work
        // on pointers that are still null.
        ASSERT_TRUE(m_folder.isValid());
        m_statePath = m_folder.filePath("state.json");
        // Longer than the window's 240 ms acceptance, so that a mark is accepted before the pen
        // lifts.
        m_pen.holdMs = 300;
        // The base SetUp builds the module by calling moduleCamera and moduleSurroundings, so the
        // truth, the screen, the state path and the pen must be set before this call.
        LinkFixture::SetUp();
        ASSERT_TRUE(openLikeTheWatch());
        // Loaded before the window is given a pointer to it. m_language is also declared before
        // m_dlg, so it outlives the window.
        m_language.loadLanguageData(LANG_ENU + 1);
        m_dlg = std::make_unique<CalibDlg>(nullptr, &m_language);
    }
    void TearDown() override
    {
        m_dlg.reset();
        LinkFixture::TearDown();
        g_bGetTouchEvent = false;
        MAX_CORNERS_WIDE_AC = 0;
        MAX_CORNERS_WIDE_MC = 0;
    }
    // The camera gets the same m_screen that moduleSurroundings hands to the module, so both work
    // from one source.
    std::shared_ptr<ModuleImageSource> moduleCamera() const override
    {
        auto camera = std::make_shared<ModuleCamera>(m_truth);
        camera->setSceneSource(m_screen);
        return camera;
    }
    ModuleSurroundings moduleSurroundings() const override
    {
        return {m_screen, std::make_shared<ScreenTouchInjector>(), std::make_shared<ModuleStateFile>(m_statePath),
                m_pen};
    }

    int width() const { return m_screenRect.width(); }
    int height() const { return m_screenRect.height(); }

    // Brings the window up with the calibration pattern. A touch can reach it only while it is
    // shown, so the touch tests call this first, and the marks they read belong to this layout.
    void showPattern()
    {
        m_dlg->hide();
        m_dlg->InitialSetupParams(CALB_DLG_BLACK);
        m_dlg->InitialACalibration();
        m_dlg->calDlgShow();
        m_dlg->changeModeToDraw(CALB_DLG_PATTERN);
    }
    // Puts the window on mark 0 of MAX_CORNERS_WIDE_MC with the done flag clear. Call it before
    // send_mc_start: the pen presses what the screen shows.
    void showManual()
    {
        m_dlg->hide();
        m_dlg->InitialSetupParams(CALB_DLG_MANUAL);
        m_dlg->InitialMCalibration();
        m_dlg->setCount(0);
        m_dlg->setMaxCount(MAX_CORNERS_WIDE_MC);
        m_dlg->setMCDoneflag(false);
        m_dlg->calDlgShow();
    }
    // Writes a calibration through the link; true once the module answered RES_AC_READY_END.
    bool writeCalibration(const CameraModel& model, int ceiling, int rear, int offsetCount = 0,
                          float* offsets = nullptr)
    {
        QObject receiver;  // counts on the GUI thread, where the controller receives the signal
        int steps = 0;
        // With receiver as its context the connection ends when this function returns, so a late
        // answer cannot write to the dead steps.
        QObject::connect(m_link.get(), &CamDevCtrl::sigACNextStep, &receiver, [&] { ++steps; });
        double params[kCalibParamCount];
        std::copy(model.params().begin(), model.params().end(), params);
        // Offsets are switched on by offsetCount > 0, so the default arguments write a calibration
        // without any. The two 300s are the y thresholds that the tests read back.
        m_link->send_set_calib_parameter(params, ceiling, rear, width(), height(), LENS_3, 0, offsetCount > 0,
                                         offsetCount, offsets, true, 300, 300, 12);
        return spinUntil([&] { return steps == 1; });
    }
    // The touch the calibration window reports while the check is armed, after `cause`; false
    // when none came within ms.
    bool touchAfter(const std::function<void()>& cause, QPoint* at, int ms = linktest::kPatienceMs)
    {
        // The spy and the flag must both be in place before cause runs, or a quick touch would be
        // missed.
        QSignalSpy touches(m_dlg.get(), &CalibDlg::sigTouchEvent);
        g_bGetTouchEvent = true;
        cause();
        const bool came = spinUntil([&] { return touches.count() > 0; }, ms);
        g_bGetTouchEvent = false;
        // The first touch counts if several came; without one, *at keeps its old value.
        if (came)
            *at = QPoint(touches.first().at(0).toInt(), touches.first().at(1).toInt());
        return came;
    }
    // Reads the file afresh on each call, so it can be polled. The file must exist, or the test
    // fails; text that does not parse, or has no "newer" object, gives an empty object.
    QJsonObject stateFile() const
    {
        QFile file(m_statePath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object().value("newer").toObject();
    }

    QRect m_screenRect;
    CameraModel m_truth;
    std::shared_ptr<ScreenSceneSource> m_screen;
    QTemporaryDir m_folder;
    QString m_statePath;
    PenSettings m_pen;
    LanguageData m_language;
    std::unique_ptr<CalibDlg> m_dlg;
};

}  // namespace

TEST_F(CalibrationLink, KeepsAWellFormedCalibrationAndHandsItsOffsetsBackAtTheNextStart)
{
    // The 40 values run from -5.0 to 4.75 in steps of 0.25. All differ and are exact as floats, so
    // a swapped or shifted pair would show in the byte comparison below.
    float offsets[2 * 20];
    for (int i = 0; i < 40; ++i)
        offsets[i] = 0.25f * static_cast<float>(i - 20);
    // Ceiling 0 and rear 1 differ, so that exchanging the two would be noticed.
    ASSERT_TRUE(writeCalibration(m_truth, 0, 1, 20, offsets));
    // Kept as the reference for the state after the malformed write at the end.
    const ModuleState state = m_module->state();
    ASSERT_TRUE(state.calibration);
    EXPECT_EQ(state.calibration->params, m_truth.params());
    EXPECT_EQ(state.calibration->windowWidth, width());
    EXPECT_EQ(state.calibration->rear, 1);
    EXPECT_EQ(state.calibration->offsetCount, 20);
    EXPECT_EQ(state.calibration->yThreshold1, 300);

    QObject receiver;
    std::vector<unsigned char> record;
    QObject::connect(m_link.get(), &CamDevCtrl::sigSetPrevTweak, &receiver,
                     [&](unsigned char* eeprom) { record.assign(eeprom, eeprom + kEepromSize); });
    m_link->request_get_eeprom();
    ASSERT_TRUE(spinUntil([&] { return !record.empty(); }));
    EXPECT_EQ(readI32(record.data() + kEepromOffsetCountOffset), 20);
    // Compares 160 bytes, the 20 pairs of floats, bit for bit.
    EXPECT_EQ(0, std::memcmp(record.data() + kEepromOffsetsOffset, offsets, sizeof offsets));
    EXPECT_EQ(readU16(record.data() + kEepromWidthOffset), width());
    EXPECT_EQ(readU16(record.data() + kEepromHeightOffset), height());
    EXPECT_EQ(record[kEepromRearOffset], 1);
    EXPECT_EQ(record[kEepromLensOffset], LENS_3);

    // A malformed payload changes nothing and gets no step answer.
    int steps = 0;
    QObject::connect(m_link.get(), &CamDevCtrl::sigACNextStep, &receiver, [&] { ++steps; });
    double zero[kCalibParamCount] = {};
    // The length is right, so it is the zero parameters that must be refused. Rear 0 and no
    // offsets differ from the stored 1 and 20, so a partly kept payload would change the EEPROM
    // record compared below.
    m_link->send_set_calib_parameter(zero, 1, 0, width(), height(), LENS_3, 0, false, 0, nullptr, true, 1, 1, 12);
    // The good write above was the first command of this code, so the malformed one is the second.
    ASSERT_TRUE(m_module->waitForCommands(CMD_SET_CALIB_PARAMETER, 2, std::chrono::milliseconds(kSilenceMs)));
    // The condition is never true, so this waits the full time while signals are still delivered;
    // a step answer would be counted meanwhile.
    spinUntil([] { return false; }, kSilenceMs);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(m_module->state().calibration->params, m_truth.params());
    EXPECT_EQ(m_module->state().settings.eeprom, state.settings.eeprom);
}

TEST_F(CalibrationLink, TestTouchesReachTheWindowAsOrdinaryTouches)
{
    showPattern();
    struct Case {
        int x, y;
    };
    // The last two cases are the first and the last whole point of the 4800 by 3000 touch space.
    for (const Case c : {Case{1000, 1000}, Case{3800, 2000}, Case{0, 0}, Case{4799, 2999}}) {
        QPoint at;
        ASSERT_TRUE(touchAfter([&] { m_link->request_send_coord(1, c.x, c.y); }, &at)) << c.x << "," << c.y;
        // The window reports whole pixels, truncated, of where the touch landed.
        const QPointF expected = ScreenTouchInjector::screenPoint(cv::Point2d(c.x, c.y), m_screenRect, {1, 1});
        // Truncation takes off less than one pixel: an expected 1013.33 is reported as 1013.
        EXPECT_LE(std::abs(at.x() - expected.x()), 1.0) << c.x;
        EXPECT_LE(std::abs(at.y() - expected.y()), 1.0) << c.y;
    }
    // Another kind of touch, or a point outside the touch space, is refused.
    for (const Case c : {Case{4801, 0}, Case{-1, 10}, Case{10, 3001}}) {
        QPoint at;
        // The module's refusal is seen only as silence at the window, so the short wait is enough
        // here.
        EXPECT_FALSE(touchAfter([&] { m_link->request_send_coord(1, c.x, c.y); }, &at, kSilenceMs)) << c.x;
    }
    QPoint at;
    // The same point got through above as kind 1, so only the kind can be the cause of the
    // silence.
    EXPECT_FALSE(touchAfter([&] { m_link->request_send_coord(2, 1000, 1000); }, &at, kSilenceMs));
}

TEST_F(CalibrationLink, AScaledMappingStretchesTheTouchesAboutTheScreensCorner)
{
    showPattern();
    // This injector is driven directly, without the link or the module. The two scales differ, so
    // that exchanged axes would show.
    ScreenTouchInjector stretched({1.01, 0.98});
    QPoint at;
    ASSERT_TRUE(touchAfter([&] { stretched.touch({3800, 2000}); }, &at));
    // The offset from the screen's corner is scaled and truncated before the corner is added. On a
    // screen of 1280 by 800, x is 1013.33 * 1.01 = 1023.47, reported as 1023, and y is 533.33 *
    // 0.98 = 522.67, reported as 522.
    EXPECT_EQ(at.x(), m_screenRect.left() + static_cast<int>(3800.0 / 4800 * width() * 1.01));
    EXPECT_EQ(at.y(), m_screenRect.top() + static_cast<int>(2000.0 / 3000 * height() * 0.98));
}

TEST_F(CalibrationLink, KeepsTheCoordinateRatio)
{
    // Only this first command is valid. The two after it must leave its values in place, which is
    // why it is sent before them.
    m_link->request_set_fix_coord_ratio(1, 1.6107);
    m_link->request_set_fix_coord_ratio(3, 1.0);  // no such mode
    // The first four bytes hold mode 2, a mode the module knows, so that accepting the short
    // payload would replace the mode 1 expected below.
    unsigned char shortPayload[8] = {2, 0, 0, 0, 0, 0, 0, 0};
    m_link->SendCommand(shortPayload, CMD_SET_FIX_COORD_RATIO, sizeof shortPayload);
    // Shows only that the commands were received, not yet that they were acted on.
    ASSERT_TRUE(
        m_module->waitForCommands(CMD_SET_FIX_COORD_RATIO, 3, std::chrono::milliseconds(linktest::kPatienceMs)));
    QObject receiver;
    bool answered = false;
    QObject::connect(m_link.get(), &CamDevCtrl::sigSetFWVersion, &receiver, [&] { answered = true; });
    m_link->request_sendversion();  // answered once the three above were handled
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    const FixCoordRatio ratio = m_module->state().fixCoord;
    EXPECT_TRUE(ratio.received);
    EXPECT_EQ(ratio.mode, 1);
    EXPECT_EQ(ratio.ratio, 1.6107);
}

TEST_F(CalibrationLink, ThePenPressesEachMarkOfAManualStageWhereTheWindowShowsIt)
{
    showManual();
    // Connected before the stage starts, so that no answer of the module is missed.
    ManualDriver driver(*m_link, *m_dlg, MAX_CORNERS_WIDE_MC);
    m_link->send_mc_start();
    T2Utils::mSleep(200);
    m_link->send_mc_pattern_start(0);
    // The points come only after 16 marks held 300 ms each, 4.8 s of holding alone, hence the
    // longer patience.
    ASSERT_TRUE(spinUntil([&] { return !driver.points.empty(); }, 4 * linktest::kPatienceMs));

    std::vector<int> marks(16);
    std::iota(marks.begin(), marks.end(), 0);
    EXPECT_EQ(driver.ends, marks) << "one end per mark, in order, no repeat";
    EXPECT_EQ(driver.dones, 16);
    const ModuleState state = m_module->state();
    const Point2D32f* windowMarks = m_dlg->getCornersWPtr();
    double worst = 0.0;
    double sumSquares = 0.0;
    for (int k = 0; k < 16; ++k) {
        const cv::Point2d camera(driver.points[2 * k], driver.points[2 * k + 1]);
        // The point came as floats and was only widened, so casting it back loses nothing and the
        // comparison can be exact.
        EXPECT_EQ(cv::Point2f(camera), state.manual.camera[static_cast<size_t>(k)]);
        // What the module saw is where the pen pressed, and the pen pressed the marker.
        const cv::Point2d seen = m_truth.cameraToWindow(camera);
        // Camera points travel as floats, so mapping one back to the window misses the press by
        // rounding; the limit leaves room for that alone.
        EXPECT_LT(cv::norm(seen - state.manual.pressedAt[static_cast<size_t>(k)]), 1e-3) << k;
        const cv::Point2d mark(windowMarks[k].x, windowMarks[k].y);
        // The distance to the mark, unlike the one to the press, includes the pen's noise.
        worst = std::max(worst, cv::norm(seen - mark));
        sumSquares += (seen - mark).dot(seen - mark);
    }
    for (size_t k = 16; k < 25; ++k)
        EXPECT_EQ(driver.points[2 * k], 0.0f) << "marks never asked for stay (0, 0)";
    std::printf("manual stage, pen noise %.1f px: presses off their marks by %.2f px RMS, %.2f px worst\n", m_pen.noise,
                std::sqrt(sumSquares / 16), worst);
    EXPECT_LT(worst, 3.0);
    m_link->send_mc_end();
}

TEST_F(CalibrationLink, AMarkEndedBeforeTheWindowAcceptsItIsAskedAgainAndAMissWaits)
{
    PenSettings quick = m_pen;
    quick.holdMs = 0;  // lifted at once: the window never reaches its 240-ms acceptance, however loaded the machine
    m_module->setPenSettings(quick);
    showManual();
    ManualDriver driver(*m_link, *m_dlg, MAX_CORNERS_WIDE_MC);
    m_link->send_mc_start();
    m_link->send_mc_pattern_start(0);
    // Two repeats show that a repeated mark can itself be ended too early and asked for once more.
    ASSERT_TRUE(spinUntil([&] { return driver.repeats >= 2; }));
    EXPECT_EQ(m_dlg->getCount(), 0) << "still on mark 0";

    // Starts from m_pen, so this pen differs from the normal one only in that it misses.
    PenSettings missing = m_pen;
    missing.misses = true;
    m_module->setPenSettings(missing);
    const int donesBefore = driver.dones;
    // 900 ms leaves time for a press already under way to finish and be counted. The second wait
    // of the same length must then add nothing.
    spinUntil([] { return false; }, 3 * kSilenceMs);
    // At most the press under way when the switch came; then nothing.
    const int donesMissing = driver.dones;
    EXPECT_LE(donesMissing - donesBefore, 1);
    spinUntil([] { return false; }, 3 * kSilenceMs);
    EXPECT_EQ(driver.dones, donesMissing) << "a missing pen presses nothing";

    // Held long enough, the mark is accepted and the next one asked for.
    m_module->setPenSettings(m_pen);
    // Lists the mark index of each request the module received, oldest first, so it shows what the
    // host asked for and not what the pen did.
    const auto asked = [&] {
        std::vector<int> marks;
        for (const ReceivedCommand& c : m_module->receivedCommands(CMD_MC_PATTERN_START))
            marks.push_back(readI32(c.payload.data()));
        return marks;
    };
    // Nothing new is sent after the pen is restored: the request for mark 0 is still open, and the
    // pen now answers it. A request for mark 1 proves that mark 0 was accepted.
    ASSERT_TRUE(spinUntil([&] { return !asked().empty() && asked().back() == 1; }));
    m_link->send_mc_cancel();
    const std::vector<int> marks = asked();
    // The first request, at least two repeats and the request for mark 1 make four.
    EXPECT_GE(marks.size(), 4u);
    // All requests but the last are for mark 0: in 0, 0, 0, 1 that is three of four.
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 0), static_cast<long>(marks.size()) - 1)
        << "mark 0 again and again";
}

TEST_F(CalibrationLink, APressLandsWhereThePenIsOnceCalibratedForEveryMounting)
{
    showPattern();
    // The link stops tracking when it opens, and without tracking the presses below would report
    // nothing.
    m_link->request_tracking(true);
    const Point2D32f* marks = m_dlg->getCornersWPtr();
    const std::array<cv::Point2d, 9> presses = windowtest::pressesOverMarks(marks);
    struct Mounting {
        const char* name;
        int ceiling, rear;
    };
    for (const Mounting m : {Mounting{"table front", 0, 0}, Mounting{"table rear", 0, 1},
                             Mounting{"ceiling front", 1, 0}, Mounting{"ceiling rear", 1, 1}}) {
        // The calibration the host finds with this mounting: the truth in the frame of the ids.
        const CalibrationFrame frame{m.ceiling != 0, m.rear != 0, width(), height()};
        // Each mounting replaces the calibration of the one before. The parameters differ with the
        // frame, but the expected positions do not, so a press lands right only if the module
        // takes ceiling and rear into account.
        ASSERT_TRUE(writeCalibration(frame.calibrationOf(m_truth), m.ceiling, m.rear)) << m.name;
        for (const cv::Point2d p : presses) {
            QPoint at;
            ASSERT_TRUE(touchAfter([&] { m_module->pressPen(p); }, &at)) << m.name << " " << p;
            // pressPen takes window pixels and the touch is reported in screen pixels, so the
            // screen's corner is added; the one pixel allows for truncation.
            EXPECT_LE(std::abs(at.x() - (m_screenRect.left() + p.x)), 1.0) << m.name << " " << p;
            EXPECT_LE(std::abs(at.y() - (m_screenRect.top() + p.y)), 1.0) << m.name << " " << p;
        }
    }
    // A module that does not track reports nothing.
    m_link->request_tracking(false);
    QPoint at;
    // The same press landed under all four mountings, so the silence comes from the stopped
    // tracking.
    EXPECT_FALSE(touchAfter([&] { m_module->pressPen(presses[0]); }, &at, kSilenceMs));
}

TEST_F(CalibrationLink, TheStateFileShowsWhatTheHostStoredAndTheTruth)
{
    float offsets[6] = {1.0f, -1.0f, 0.5f, 0.0f, -2.0f, 3.0f};
    // Ceiling and rear must match the 1 and 0 passed to writeCalibration, because the stored
    // parameters are expressed in this frame.
    const CalibrationFrame frame{true, false, width(), height()};
    ASSERT_TRUE(writeCalibration(frame.calibrationOf(m_truth), 1, 0, 3, offsets));
    m_link->request_set_fix_coord_ratio(2, 1.5832);
    m_link->request_set_finger_touch_mode(1);
    ASSERT_TRUE(
        m_module->waitForCommands(CMD_SET_FINGER_TOUCH_MODE, 1, std::chrono::milliseconds(linktest::kPatienceMs)));
    // Receiving the command does not mean that the file is written yet, so the file is polled. The
    // touch mode was sent last; once the file shows it, the ratio and the calibration sent before
    // are there too.
    ASSERT_TRUE(
        spinUntil([&] { return stateFile().value("storedByHost").toObject().value("touchMode").toInt() == 1; }));

    const QJsonObject state = stateFile();
    const QJsonObject stored = state.value("storedByHost").toObject();
    EXPECT_FALSE(stored.value("trackingRunning").toBool()) << "the link stops tracking when it opens";
    const QJsonObject calibration = stored.value("calibration").toObject();
    const QJsonArray params = calibration.value("parameters").toArray();
    ASSERT_EQ(params.size(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(params[i].toDouble(), frame.calibrationOf(m_truth).params()[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(calibration.value("windowWidth").toInt(), width());
    EXPECT_EQ(calibration.value("ceiling").toInt(), 1);
    EXPECT_EQ(calibration.value("lens").toInt(), 3);
    EXPECT_EQ(calibration.value("pointOffsets").toArray().size(), 3);
    // The second value of the third pair is offsets[5].
    EXPECT_EQ(calibration.value("pointOffsets").toArray()[2].toArray()[1].toDouble(), 3.0);
    EXPECT_EQ(calibration.value("yThresholds").toArray(), (QJsonArray{300, 300}));
    EXPECT_EQ(calibration.value("trackingBlock").toString().left(8), "01 01 00");
    EXPECT_EQ(stored.value("fixCoordRatio").toObject().value("mode").toInt(), 2);
    EXPECT_EQ(stored.value("fixCoordRatio").toObject().value("ratio").toDouble(), 1.5832);
    const QJsonObject record = stored.value("eepromRecord").toObject();
    EXPECT_EQ(record.value("pointOffsetCount").toInt(), 3);
    EXPECT_EQ(record.value("windowHeight").toInt(), height());

    const QJsonObject truth = state.value("groundTruth").toObject();
    // The plain camera model, before any change of frame; the parameters stored by the host are in
    // the frame of the mounting.
    EXPECT_EQ(truth.value("camera").toArray(), paramsJson(m_truth.params()));
    // The host's calibration was made from the truth with the same frame, so the two arrays must
    // be equal. With a calibration found by measuring, their difference would be its error.
    EXPECT_EQ(truth.value("cameraInCalibrationFrame").toArray(), params);
    EXPECT_EQ(truth.value("windowWidth").toInt(), width());
    // No manual stage ran in this test; the key is present all the same.
    EXPECT_TRUE(state.value("measuredByModule").toObject().contains("manualStage"));
}

// Talks to the module by raw reports, without a link or a camera, so that payloads can be sent
// which the link's own methods would not build.
TEST(CalibrationExchanges, RefusesCommandsItCannotActOn)
{
    SimulatedModule module(ModuleGeneration::Newer, "refusals");
    const long session = module.session();
    // Sends one command and returns the code of its answer, or 0 when none came within kSilenceMs.
    // Reading after each write keeps an answer from being taken for that of the next command.
    const auto answerTo = [&](std::uint32_t code, const std::vector<unsigned char>& payload) {
        unsigned char buffer[kWriteSize];
        EXPECT_TRUE(buildCommandReport(code, payload.data(), static_cast<long>(payload.size()), buffer));
        EXPECT_EQ(module.hostWrite(ModuleInterface::Command, session, buffer, sizeof buffer), kWriteSize);
        Report answer{};
        if (module.hostRead(ModuleInterface::Command, session, answer.data(), answer.size(), kSilenceMs) <= 0)
            return std::uint32_t(0);
        return readU32(answer.data());
    };
    // Four bytes per value: i32s({1, 100}) is a payload of 8 bytes.
    const auto i32s = [](std::initializer_list<int> values) {
        std::vector<unsigned char> bytes;
        for (int v : values) {
            bytes.resize(bytes.size() + 4);
            writeI32(bytes.data() + bytes.size() - 4, v);
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::uint32_t code;
        std::vector<unsigned char> payload;
        std::uint32_t answer;  // 0: none
    };
    // The order matters, because the cases share one module: a mark is refused before
    // CMD_MC_START, and the indexes 25 and -1 are tried inside the stage, so that only the range 0
    // to 24 can refuse them. The 369 bytes are one short of a calibration; the 370 zeros have the
    // right length and are refused for their content.
    const Case cases[] = {
        {"a mark outside a manual stage", CMD_MC_PATTERN_START, i32s({0}), RES_NAK},
        {"the stage starts", CMD_MC_START, {}, 0},
        {"mark 25", CMD_MC_PATTERN_START, i32s({25}), RES_NAK},
        {"mark -1", CMD_MC_PATTERN_START, i32s({-1}), RES_NAK},
        {"no mark index", CMD_MC_PATTERN_START, {}, RES_NAK},
        {"mark 24, which a module without a camera model never sees pressed", CMD_MC_PATTERN_START, i32s({24}), 0},
        {"the points", CMD_MC_GET_INPUT_POINT, {}, DAT_MC_INPUT_POINT},
        {"the stage ends", CMD_MC_CANCEL, {}, 0},
        {"a test touch of 8 bytes", CMD_SEND_COORD, i32s({1, 100}), RES_NAK},
        {"a ratio of 4 bytes", CMD_SET_FIX_COORD_RATIO, i32s({0}), RES_NAK},
        {"a calibration of 369 bytes", CMD_SET_CALIB_PARAMETER, std::vector<unsigned char>(369), RES_NAK},
        {"a calibration of zeros", CMD_SET_CALIB_PARAMETER, std::vector<unsigned char>(370), RES_NAK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answerTo(c.code, c.payload), c.answer) << c.name;
    // Besides answering RES_NAK, the refused commands must have stored nothing.
    EXPECT_FALSE(module.state().calibration);
    EXPECT_FALSE(module.state().fixCoord.received);
}
