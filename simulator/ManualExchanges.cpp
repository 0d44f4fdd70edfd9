/*
 * Plays the manual stage: host commands change the stage in the module's state and steer a
 * simulated pen, whose events complete the exchange. Asking for a mark opens a numbered request
 * and aims the pen; a press the camera sees is recorded and answered, and the lift that follows is
 * answered with the mark's index. Pen events are rescheduled onto the worker, where the state lock
 * is held. Their request number is compared with the open one, which discards late events.
 */
#include "simulator/ManualExchanges.h"

#include "simulator/CameraModel.h"
#include "simulator/ModuleImageSource.h"
#include "simulator/SimulatedModule.h"

namespace simulator {

using namespace ModuleProtocol;

namespace {

// Pixel centres lie at whole coordinates, so 1279.0 is the last x accepted and 1279.4 is off. NaN
// fails the comparisons too.
bool onSensor(cv::Point2d camera)
{
    return camera.x >= 0.0 && camera.x <= CameraModel::kCameraWidth - 1.0 && camera.y >= 0.0
           && camera.y <= CameraModel::kCameraHeight - 1.0;
}

}  // namespace

ManualExchanges::ManualExchanges(ExchangeContext& module, const ModuleSurroundings& surroundings, cv::Size& screen)
    : m_module(module)
    , m_screen(screen)
{
    // The pen's events reach the worker as scheduled actions of the request's session.
    m_pen = std::make_unique<SimulatedPen>(
        surroundings.screen, surroundings.pen,
        [this](const SimulatedPen::Press& press) {
            // Runs on the pen's thread, so it touches only the atomic session. A zero delay still
            // moves the work to the worker.
            m_module.schedule(m_requestSession.load(), std::chrono::milliseconds(0),
                              [this, press] { penPressed(press); });
        },
        [this](long request) {
            m_module.schedule(m_requestSession.load(), std::chrono::milliseconds(0),
                              [this, request] { penLifted(request); });
        });
}

ManualExchanges::~ManualExchanges() = default;

bool ManualExchanges::handles(std::uint32_t code)
{
    switch (code) {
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

void ManualExchanges::handle(long session, std::uint32_t code, const std::vector<unsigned char>& payload)
{
    switch (code) {
    case CMD_MC_START:
        // A fresh stage forgets the points of an earlier run; a pen request still open is dropped
        // with it.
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

void ManualExchanges::askForMark(long session, const std::vector<unsigned char>& payload)
{
    ManualStage& manual = m_module.state().manual;
    // A payload of any length but 4 becomes -1, so the range check below refuses it like a bad
    // index.
    const int mark = payload.size() == 4 ? readI32(payload.data()) : -1;
    if (!manual.active || mark < 0 || mark >= kMaxPointOffsets) {
        m_module.refuse(session, CMD_MC_PATTERN_START);
        return;
    }
    manual.mark = mark;
    // Numbers start at 1 and grow, so no request matches the 0 that means none.
    m_request = m_nextRequest++;
    m_requestPressed = false;
    // Set before the pen is aimed, because its thread reads the session as soon as an event
    // occurs.
    m_requestSession = session;
    m_pen->aim(m_request);
}

void ManualExchanges::sendInputPoints(long session)
{
    const ManualStage& manual = m_module.state().manual;
    unsigned char points[kInputPointLength];
    for (int i = 0; i < kMaxPointOffsets; ++i) {
        // Eight bytes per mark, x then y: mark 2 has x at byte 16 and y at byte 20.
        writeF32(points + 8 * i, manual.camera[static_cast<size_t>(i)].x);
        writeF32(points + 8 * i + 4, manual.camera[static_cast<size_t>(i)].y);
    }
    m_module.answer(session, DAT_MC_INPUT_POINT, points, sizeof points);
}

void ManualExchanges::endManualStage()
{
    // The recorded points stay in the state, so they can still be fetched until the next start
    // clears them.
    m_module.state().manual.active = false;
    m_request = 0;
    m_pen->withdraw();
}

void ManualExchanges::penPressed(const SimulatedPen::Press& press)
{
    ManualStage& manual = m_module.state().manual;
    if (!manual.active || press.request != m_request || m_requestPressed)
        return;
    m_screen = press.screen;
    cv::Point2d camera;
    // A press the camera does not see goes unnoticed, as with a real module: the mark waits.
    if (!cameraPixelOf(m_module.camera(), press.at, press.screen, &camera))
        return;
    const size_t mark = static_cast<size_t>(manual.mark);
    manual.recorded[mark] = true;
    manual.camera[mark] = cv::Point2f(camera);
    manual.pressedAt[mark] = press.at;
    // Set only for a press the camera saw: the lift after an unseen press is then ignored, and the
    // request stays open for another press.
    m_requestPressed = true;
    m_module.answer(m_requestSession.load(), RES_MC_PATTERN_DONE);
}

void ManualExchanges::penLifted(long request)
{
    const ManualStage& manual = m_module.state().manual;
    if (!manual.active || request != m_request || !m_requestPressed)
        return;
    unsigned char mark[4];
    writeU32(mark, static_cast<std::uint32_t>(manual.mark));
    // Closes the request, so a repeated lift gets no second answer.
    m_request = 0;
    m_module.answer(m_requestSession.load(), RES_MC_PATTERN_END, mark, sizeof mark);
}

void ManualExchanges::unplugged()
{
    m_pen->withdraw();
}

void ManualExchanges::poweredUp()
{
    m_request = 0;
    m_requestPressed = false;
}

void ManualExchanges::setPenSettings(const PenSettings& settings)
{
    m_pen->setSettings(settings);
}

PenSettings ManualExchanges::penSettings() const
{
    return m_pen->settings();
}

bool cameraPixelOf(const ModuleImageSource& camera, cv::Point2d window, cv::Size screen, cv::Point2d* pixel)
{
    CameraModel truth;
    if (!camera.groundTruth(screen, &truth))
        return false;
    cv::Point2d seen;
    if (!truth.windowToCamera(window, &seen) || !onSensor(seen))
        return false;
    *pixel = seen;
    return true;
}

}  // namespace simulator
