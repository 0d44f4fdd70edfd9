/*
 * Carries out the calibration commands of the simulated module and passes other codes on to the
 * manual exchanges. Each command's payload is checked before any state changes, and a bad one is
 * refused. An accepted calibration lands in the module state, where pressPen() later uses it: a
 * pen point on the screen becomes a camera pixel, and the stored calibration turns that pixel back
 * into a touch, so an inaccurate calibration shows as a displaced touch.
 */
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
    // The low 32-bit word comes first: 1.0 arrives as word 0, then word 0x3FF00000. Copying the
    // bits with memcpy avoids reading an integer through a double pointer.
    const std::uint64_t bits = readU32(p) | static_cast<std::uint64_t>(readU32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

CalibrationExchanges::CalibrationExchanges(ExchangeContext& module, const ModuleSurroundings& surroundings)
    : m_module(module)
    , m_touches(surroundings.touches)
    , m_manual(module, surroundings, m_screen)
{
}

CalibrationExchanges::~CalibrationExchanges() = default;

bool CalibrationExchanges::handles(std::uint32_t code)
{
    // These cases must match those of handle(), which passes anything else to the manual
    // exchanges.
    switch (code) {
    case CMD_SET_CALIB_PARAMETER:
    case CMD_SEND_COORD:
    case CMD_SET_FIX_COORD_RATIO:
        return true;
    default:
        return ManualExchanges::handles(code);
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
    default:
        m_manual.handle(session, code, payload);
        return;
    }
}

void CalibrationExchanges::storeCalibration(long session, const std::vector<unsigned char>& payload)
{
    StoredCalibration calibration;
    // Parsing fills a local object, so a refused payload leaves the previous calibration in force.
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
    // Index 2 is skipped: storing a calibration leaves that option byte as it was.
    state.settings.options[3] = static_cast<unsigned char>(calibration.lens);
    calibration.writeEepromRecord(state.settings.eeprom);
    m_screen = cv::Size(calibration.windowWidth, calibration.windowHeight);
    m_module.answer(session, RES_AC_READY_END);
}

void CalibrationExchanges::sendCoord(long session, const std::vector<unsigned char>& payload)
{
    // The exact length makes the three reads at offsets 0, 4 and 8 stay inside the payload.
    if (payload.size() != static_cast<size_t>(kSendCoordLength)) {
        m_module.refuse(session, CMD_SEND_COORD);
        return;
    }
    const int kind = readI32(payload.data());
    const int x = readI32(payload.data() + 4);
    const int y = readI32(payload.data() + 8);
    // Both upper bounds are inclusive, so x equal to kTouchSpaceWidth is still accepted.
    if (kind != kTestTouchKind || x < 0 || x > kTouchSpaceWidth || y < 0 || y > kTouchSpaceHeight) {
        m_module.refuse(session, CMD_SEND_COORD);
        return;
    }
    // With no touch output connected, a valid command passes without effect and is not refused.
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
    // The finite test keeps NaN and infinity out of the module state; a ratio of any sign or size
    // passes.
    if (mode < 0 || mode > kLastFixCoordMode || !std::isfinite(ratio)) {
        m_module.refuse(session, CMD_SET_FIX_COORD_RATIO);
        return;
    }
    m_module.state().fixCoord = FixCoordRatio{true, mode, ratio};
}

void CalibrationExchanges::pressPen(cv::Point2d point)
{
    const ModuleState& state = m_module.state();
    // A press is silently dropped unless tracking runs, a calibration is stored and there is an
    // output to receive the touch.
    if (!state.trackingRunning || !state.calibration || !m_touches)
        return;
    const StoredCalibration& calibration = *state.calibration;
    const cv::Size window(calibration.windowWidth, calibration.windowHeight);
    cv::Point2d camera;
    // A point for which the camera gives no pixel produces no touch.
    if (!cameraPixelOf(m_module.camera(), point, m_screen, &camera))
        return;
    // The calibration maps into the frame of the pattern's ids; turned back, the screen.
    const CalibrationFrame frame{calibration.ceiling != 0, calibration.rear != 0, window.width, window.height};
    const cv::Point2d seen = frame.turn(calibration.model().cameraToWindow(camera));
    // Scales window pixels to touch units: in a window 1920 wide, x = 960 gives half of
    // kTouchSpaceWidth.
    const cv::Point2d touch(seen.x / window.width * kTouchSpaceWidth, seen.y / window.height * kTouchSpaceHeight);
    // Written as a negated range test so that NaN is dropped too, since every comparison with NaN
    // is false.
    if (!(touch.x >= 0.0 && touch.x <= kTouchSpaceWidth && touch.y >= 0.0 && touch.y <= kTouchSpaceHeight))
        return;
    m_touches->touch(touch);
}

void CalibrationExchanges::unplugged()
{
    m_manual.unplugged();
}

void CalibrationExchanges::poweredUp()
{
    m_manual.poweredUp();
}

void CalibrationExchanges::setPenSettings(const PenSettings& settings)
{
    m_manual.setPenSettings(settings);
}

PenSettings CalibrationExchanges::penSettings() const
{
    return m_manual.penSettings();
}

// The window size is filled in even when the result is false.
bool CalibrationExchanges::groundTruth(CameraModel* model, cv::Size* window) const
{
    *window = m_screen;
    return m_module.camera().groundTruth(m_screen, model);
}

}  // namespace simulator
