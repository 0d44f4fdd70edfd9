#include "simulator/CalibrationExchanges.h"

#include "simulator/CalibrationFrame.h"
#include "simulator/ModuleImageSource.h"
#include "simulator/SimulatedModule.h"
#include "simulator/StoredCalibration.h"
#include "simulator/TouchOutput.h"

#include <cmath>
#include <cstring>

namespace simulator {

using namespace ModuleProtocol;

namespace {

// CMD_SEND_COORD: int32 first value (1, the only kind of test touch), int32 x, int32 y.
constexpr int kSendCoordLength = 12;
constexpr int kTestTouchKind = 1;
// CMD_SET_FIX_COORD_RATIO: int32 mode at 0, f64 ratio at 4; modes 0 (none), 1 (x), 2 (y).
constexpr int kFixCoordLength = 12;
constexpr int kLastFixCoordMode = 2;

double readF64(const unsigned char* p)
{
    const std::uint64_t bits = readU32(p) | static_cast<std::uint64_t>(readU32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool onSensor(cv::Point2d camera)
{
    return camera.x >= 0.0 && camera.x <= CameraModel::kCameraWidth - 1.0 && camera.y >= 0.0
           && camera.y <= CameraModel::kCameraHeight - 1.0;
}

}  // namespace

CalibrationExchanges::CalibrationExchanges(ExchangeContext& module, const ModuleSurroundings& surroundings)
    : m_module(module)
    , m_touches(surroundings.touches)
{
    // The pen's events reach the worker as scheduled actions of the request's session.
    m_pen = std::make_unique<SimulatedPen>(
        surroundings.screen, surroundings.pen,
        [this](const SimulatedPen::Press& press) {
            m_module.schedule(m_requestSession.load(), std::chrono::milliseconds(0),
                              [this, press] { penPressed(press); });
        },
        [this](long request) {
            m_module.schedule(m_requestSession.load(), std::chrono::milliseconds(0),
                              [this, request] { penLifted(request); });
        });
}

CalibrationExchanges::~CalibrationExchanges() = default;

bool CalibrationExchanges::handles(std::uint32_t code)
{
    switch (code) {
    case CMD_SET_CALIB_PARAMETER:
    case CMD_SEND_COORD:
    case CMD_SET_FIX_COORD_RATIO:
    case CMD_MC_START:
    case CMD_MC_PATTERN_START:
    case CMD_MC_GET_INPUT_POINT:
    case CMD_MC_END:
    case CMD_MC_CANCEL:
        return true;
    default:
        return false;
    }
}

void CalibrationExchanges::handle(long session, std::uint32_t code, const std::vector<unsigned char>& payload)
{
    switch (code) {
    case CMD_SET_CALIB_PARAMETER:
        storeCalibration(session, payload);
        return;
    case CMD_SEND_COORD:
        sendCoord(session, payload);
        return;
    case CMD_SET_FIX_COORD_RATIO:
        setFixCoordRatio(session, payload);
        return;
    case CMD_MC_START:
        m_module.state().manual = ManualStage{};
        m_module.state().manual.active = true;
        m_request = 0;
        m_pen->withdraw();
        return;
    case CMD_MC_PATTERN_START:
        askForMark(session, payload);
        return;
    case CMD_MC_GET_INPUT_POINT:
        sendInputPoints(session);
        return;
    case CMD_MC_END:
    case CMD_MC_CANCEL:
        endManualStage();
        return;
    default:
        return;
    }
}

void CalibrationExchanges::storeCalibration(long session, const std::vector<unsigned char>& payload)
{
    StoredCalibration calibration;
    if (!StoredCalibration::parse(payload, &calibration)) {
        m_module.refuse(session, CMD_SET_CALIB_PARAMETER);
        return;
    }
    ModuleState& state = m_module.state();
    state.calibration = calibration;
    // The module keeps the mounting and the lens with the calibration and reports them back in
    // its option bytes, and the point offsets in its EEPROM record for the next start.
    state.settings.options[0] = static_cast<unsigned char>(calibration.ceiling);
    state.settings.options[1] = static_cast<unsigned char>(calibration.rear);
    state.settings.options[3] = static_cast<unsigned char>(calibration.lens);
    calibration.writeEepromRecord(state.settings.eeprom);
    m_screen = cv::Size(calibration.windowWidth, calibration.windowHeight);
    m_module.answer(session, RES_AC_READY_END);
}

void CalibrationExchanges::sendCoord(long session, const std::vector<unsigned char>& payload)
{
    if (payload.size() != static_cast<size_t>(kSendCoordLength)) {
        m_module.refuse(session, CMD_SEND_COORD);
        return;
    }
    const int kind = readI32(payload.data());
    const int x = readI32(payload.data() + 4);
    const int y = readI32(payload.data() + 8);
    if (kind != kTestTouchKind || x < 0 || x > kTouchSpaceWidth || y < 0 || y > kTouchSpaceHeight) {
        m_module.refuse(session, CMD_SEND_COORD);
        return;
    }
    if (m_touches)
        m_touches->touch(cv::Point2d(x, y));
}

void CalibrationExchanges::setFixCoordRatio(long session, const std::vector<unsigned char>& payload)
{
    if (payload.size() != static_cast<size_t>(kFixCoordLength)) {
        m_module.refuse(session, CMD_SET_FIX_COORD_RATIO);
        return;
    }
    const int mode = readI32(payload.data());
    const double ratio = readF64(payload.data() + 4);
    if (mode < 0 || mode > kLastFixCoordMode || !std::isfinite(ratio)) {
        m_module.refuse(session, CMD_SET_FIX_COORD_RATIO);
        return;
    }
    m_module.state().fixCoord = FixCoordRatio{true, mode, ratio};
}

void CalibrationExchanges::askForMark(long session, const std::vector<unsigned char>& payload)
{
    ManualStage& manual = m_module.state().manual;
    const int mark = payload.size() == 4 ? readI32(payload.data()) : -1;
    if (!manual.active || mark < 0 || mark >= kMaxPointOffsets) {
        m_module.refuse(session, CMD_MC_PATTERN_START);
        return;
    }
    manual.mark = mark;
    m_request = m_nextRequest++;
    m_requestPressed = false;
    m_requestSession = session;
    m_pen->aim(m_request);
}

void CalibrationExchanges::sendInputPoints(long session)
{
    const ManualStage& manual = m_module.state().manual;
    unsigned char points[kInputPointLength];
    for (int i = 0; i < kMaxPointOffsets; ++i) {
        writeF32(points + 8 * i, manual.camera[static_cast<size_t>(i)].x);
        writeF32(points + 8 * i + 4, manual.camera[static_cast<size_t>(i)].y);
    }
    m_module.answer(session, DAT_MC_INPUT_POINT, points, sizeof points);
}

void CalibrationExchanges::endManualStage()
{
    m_module.state().manual.active = false;
    m_request = 0;
    m_pen->withdraw();
}

void CalibrationExchanges::penPressed(const SimulatedPen::Press& press)
{
    ManualStage& manual = m_module.state().manual;
    if (!manual.active || press.request != m_request || m_requestPressed)
        return;
    m_screen = press.screen;
    cv::Point2d camera;
    // A press the camera does not see goes unnoticed, as with a real module: the mark waits.
    if (!cameraPixelOf(press.at, press.screen, &camera))
        return;
    const size_t mark = static_cast<size_t>(manual.mark);
    manual.recorded[mark] = true;
    manual.camera[mark] = cv::Point2f(camera);
    manual.pressedAt[mark] = press.at;
    m_requestPressed = true;
    m_module.answer(m_requestSession.load(), RES_MC_PATTERN_DONE);
}

void CalibrationExchanges::penLifted(long request)
{
    const ManualStage& manual = m_module.state().manual;
    if (!manual.active || request != m_request || !m_requestPressed)
        return;
    unsigned char mark[4];
    writeU32(mark, static_cast<std::uint32_t>(manual.mark));
    m_request = 0;
    m_module.answer(m_requestSession.load(), RES_MC_PATTERN_END, mark, sizeof mark);
}

void CalibrationExchanges::pressPen(cv::Point2d point)
{
    const ModuleState& state = m_module.state();
    if (!state.trackingRunning || !state.calibration || !m_touches)
        return;
    const StoredCalibration& calibration = *state.calibration;
    const cv::Size window(calibration.windowWidth, calibration.windowHeight);
    cv::Point2d camera;
    if (!cameraPixelOf(point, m_screen, &camera))
        return;
    // The calibration maps into the frame of the pattern's ids; turned back, the screen.
    const CalibrationFrame frame{calibration.ceiling != 0, calibration.rear != 0, window.width, window.height};
    const cv::Point2d seen = frame.turn(calibration.model().cameraToWindow(camera));
    const cv::Point2d touch(seen.x / window.width * kTouchSpaceWidth, seen.y / window.height * kTouchSpaceHeight);
    if (!(touch.x >= 0.0 && touch.x <= kTouchSpaceWidth && touch.y >= 0.0 && touch.y <= kTouchSpaceHeight))
        return;
    m_touches->touch(touch);
}

void CalibrationExchanges::unplugged()
{
    m_pen->withdraw();
}

void CalibrationExchanges::poweredUp()
{
    m_request = 0;
    m_requestPressed = false;
}

void CalibrationExchanges::setPenSettings(const PenSettings& settings)
{
    m_pen->setSettings(settings);
}

PenSettings CalibrationExchanges::penSettings() const
{
    return m_pen->settings();
}

bool CalibrationExchanges::groundTruth(CameraModel* model, cv::Size* window) const
{
    *window = m_screen;
    return m_module.camera().groundTruth(m_screen, model);
}

bool CalibrationExchanges::cameraPixelOf(cv::Point2d window, cv::Size screen, cv::Point2d* camera) const
{
    CameraModel truth;
    if (!m_module.camera().groundTruth(screen, &truth))
        return false;
    cv::Point2d pixel;
    if (!truth.windowToCamera(window, &pixel) || !onSensor(pixel))
        return false;
    *camera = pixel;
    return true;
}

}  // namespace simulator
