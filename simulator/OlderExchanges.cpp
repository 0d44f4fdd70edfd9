/*
 * Carries out the host's commands for the older module. handle sends a command to its method here
 * or, by default, to m_manual; the methods check the payload, change the state reached through
 * m_module and answer through it. Exposures leave captures in the module, generateImages combines
 * them into m_images, and the two send methods read from there, so the host has to expose and
 * generate before it gets a real picture. Both position checks share readPositions and judge.
 * m_screen, learned from the auto check or the stored parameters, is the window size used for the
 * camera's ground truth.
 */
#include "simulator/OlderExchanges.h"

#include "T3SetupCtrl/link/OlderProtocol.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ModuleImageSource.h"
#include "simulator/PatternDiscs.h"
#include "simulator/SimulatedModule.h"
#include "simulator/StoredCalibration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace simulator {

using namespace ModuleProtocol;

namespace {

// CMD_AC_SENDIMG_PART: int32 kind, first, last.
constexpr int kRunRequestLength = 12;

// Goes through an integer and memcpy because a float in a payload need not be aligned.
float readF32(const unsigned char* p)
{
    const std::uint32_t bits = readU32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Both ends are included: 3 to 5 gives 3, 4, 5, and equal ends give a single report.
std::vector<int> sequenceRange(int first, int last)
{
    std::vector<int> sequences;
    for (int s = first; s <= last; ++s)
        sequences.push_back(s);
    return sequences;
}

// The identity order, for payloads whose position k already belongs to mark k.
std::vector<int> markOrder(int count)
{
    std::vector<int> order;
    for (int i = 0; i < count; ++i)
        order.push_back(i);
    return order;
}

// Fills in how far each position lies from where its mark was found, and the result.
void judge(PatternCentreCheck* check, double tolerance)
{
    // The -1 stays for marks that were not found. One such mark, or an empty list, makes the
    // result 0. A distance equal to the tolerance still passes: with 2 px, a mark off by (1, 1)
    // has error 1.41 and passes, one off by (2, 1) has 2.24 and fails.
    check->errors.assign(check->positions.size(), -1.0);
    bool allWithin = !check->positions.empty();
    for (size_t m = 0; m < check->positions.size(); ++m) {
        const cv::Point2d& found = check->found[m];
        // Testing x is enough, because readPositions sets both coordinates to NaN for a mark not
        // found.
        if (!std::isfinite(found.x)) {
            allWithin = false;
            continue;
        }
        check->errors[m] = cv::norm(check->positions[m] - found);
        allWithin = allWithin && check->errors[m] <= tolerance;
    }
    check->result = allWithin ? 1 : 0;
}

}  // namespace

eDeviceType olderDeviceType(const ModuleSettings& settings)
{
    return settings.firmwareMajor == 30 ? DEVICE_TYPE_2 : DEVICE_TYPE_1;
}

bool olderModuleComputes(const ModuleSettings& settings)
{
    // Firmware 30.5 computes and 30.6 does not; with another major number the minor one plays no
    // part.
    return !(olderDeviceType(settings) == DEVICE_TYPE_2 && settings.firmwareMinor > 5);
}

// m_screen is declared before m_manual, so it is already constructed when it is passed on here.
OlderExchanges::OlderExchanges(ExchangeContext& module, const ModuleSurroundings& surroundings)
    : m_module(module)
    , m_manual(module, surroundings, m_screen)
{
}

// Keep this list in step with the switch in handle: a code missing here is judged by
// ManualExchanges alone, and one missing there ends up in m_manual.
bool OlderExchanges::handles(std::uint32_t code)
{
    switch (code) {
    case CMD_IIC_WR:
    case CMD_AC_BLACK_START:
    case CMD_AC_WHITE_START:
    case CMD_AC_PATTERN_START:
    case CMD_AC_RESULT_GENERATE:
    case CMD_AC_SENDIMG:
    case CMD_AC_SENDIMG_PART:
    case CMD_AC_PATTERN_CENTER:
    case CMD_SET_CALIB_PARAMETER:
    case CMD_MC_PATTERN_CENTER:
        return true;
    default:
        return ManualExchanges::handles(code);
    }
}

void OlderExchanges::handle(long session, std::uint32_t code, const std::vector<unsigned char>& payload)
{
    switch (code) {
    case CMD_IIC_WR:
        writeRegister(payload);
        return;
    case CMD_AC_BLACK_START:
        startBlack(session, payload);
        return;
    case CMD_AC_WHITE_START:
        m_module.expose(session, kImageKindWhite, RES_AC_WHITE_END);
        return;
    case CMD_AC_PATTERN_START:
        m_module.expose(session, kImageKindPattern, RES_AC_PATTERN_END);
        return;
    case CMD_AC_RESULT_GENERATE:
        generateImages(session);
        return;
    case CMD_AC_SENDIMG:
        sendImage(session, payload);
        return;
    case CMD_AC_SENDIMG_PART:
        sendImageRun(session, payload);
        return;
    case CMD_AC_PATTERN_CENTER:
        checkAutoPositions(session, payload);
        return;
    case CMD_SET_CALIB_PARAMETER:
        storeParameters(session, payload);
        return;
    case CMD_MC_PATTERN_CENTER:
        checkManualPositions(session, payload);
        return;
    default:
        m_manual.handle(session, code, payload);
        return;
    }
}

void OlderExchanges::writeRegister(const std::vector<unsigned char>& payload)
{
    // Two address bytes, then the value. A shorter payload is dropped without a refusal, and bytes
    // after the third are ignored.
    if (payload.size() < 3)
        return;
    ModuleState& state = m_module.state();
    state.registers[readU16(payload.data())] = payload[2];
    // Gain and exposure span several registers but arrive one byte at a time, so both are put
    // together anew after any write. The neutral gain 948 is 0x03 in the high and 0xB4 in the low
    // register; the neutral exposure 98304 is 0x01, 0x80, 0x00.
    const unsigned gain = (state.registers[OlderProtocol::kRegGainHigh] << 8) | state.registers[OlderProtocol::kRegGainLow];
    const unsigned exposure = (state.registers[OlderProtocol::kRegExposureHigh] << 16)
                              | (state.registers[OlderProtocol::kRegExposureMiddle] << 8)
                              | state.registers[OlderProtocol::kRegExposureLow];
    // The sensor collects light for the exposure time and amplifies it by the gain.
    const double brightness = (static_cast<double>(gain) / kNeutralGainCode)
                              * (static_cast<double>(exposure) / kNeutralExposureCode);
    // Neutral codes give brightness 1.0 and a gain of 256; doubling the gain code to 1896 gives
    // 512. The cap keeps large products within an unsigned short.
    state.camera.gain = static_cast<unsigned short>(std::lround(std::min(brightness * 256.0, 65535.0)));
}

void OlderExchanges::startBlack(long session, const std::vector<unsigned char>& payload)
{
    // An empty payload is valid and means that no resolution was told. Any other length, or a
    // resolution outside the XGA to FHD range, is refused before anything changes.
    int resolution = RESOLUTION_NONE;
    if (payload.size() == static_cast<size_t>(OlderProtocol::kBlackStartLength)) {
        resolution = readI32(payload.data());
        if (resolution < RESOLUTION_XGA || resolution > RESOLUTION_FHD) {
            m_module.refuse(session, CMD_AC_BLACK_START);
            return;
        }
    } else if (!payload.empty()) {
        m_module.refuse(session, CMD_AC_BLACK_START);
        return;
    }
    // Without a resolution the stored value goes back to RESOLUTION_NONE, while the camera keeps
    // the projector it was last given.
    m_module.state().older.resolution = resolution;
    // The simulated room has the projector the user chose: the camera looks at its area.
    if (resolution != RESOLUTION_NONE)
        m_module.camera().setProjectorResolution(resolution);
    // Comes after the camera has been told its projector, so that this exposure is not requested
    // with the former view.
    m_module.expose(session, kImageKindBlack, RES_AC_BLACK_END);
}

void OlderExchanges::generateImages(long session)
{
    // Built in a local object, so a failed generation leaves the earlier images and the ready flag
    // as they were. The end report goes out in both cases and does not tell the host which one
    // happened.
    ResultImages images;
    if (generateResultImages(m_module.exposedCapture(kImageKindBlack), m_module.exposedCapture(kImageKindWhite),
                             m_module.exposedCapture(kImageKindPattern), &images)) {
        m_images = images;
        m_module.state().older.resultImagesReady = true;
    }
    m_module.answer(session, RES_AC_RESULT_GENERATE_END);
}

// The null result also serves both send commands as their test for a valid kind. The pointer leads
// into m_images, whose contents generateImages and poweredUp replace.
const cv::Mat* OlderExchanges::resultImage(int kind) const
{
    if (kind == OlderProtocol::kImageKindPattern)
        return &m_images.pattern;
    if (kind == OlderProtocol::kImageKindScreen)
        return &m_images.screen;
    return nullptr;
}

cv::Mat OlderExchanges::resultImageCopy(int kind) const
{
    const cv::Mat* image = resultImage(kind);
    if (image == nullptr)
        return cv::Mat();
    // Copying a cv::Mat shares its pixels, so clone is needed to give the caller its own. An image
    // not generated yet becomes a black one of full capture size.
    return image->empty() ? cv::Mat::zeros(kCaptureHeight, kCaptureWidth, CV_8UC1) : image->clone();
}

void OlderExchanges::sendImage(long session, const std::vector<unsigned char>& payload)
{
    // The kind is a single byte here, whereas CMD_AC_SENDIMG_PART carries it as an int32.
    if (payload.size() != 1 || resultImage(payload[0]) == nullptr) {
        m_module.refuse(session, CMD_AC_SENDIMG);
        return;
    }
    // Before CMD_AC_RESULT_GENERATE the module's image memory is still clear.
    const cv::Mat image = resultImageCopy(payload[0]);
    m_module.sendCaptureReports(session, DAT_AC_IMAGE, DAT_AC_IMGEND, image,
                                sequenceRange(0, OlderProtocol::kCaptureReports - 1), true);
}

void OlderExchanges::sendImageRun(long session, const std::vector<unsigned char>& payload)
{
    if (payload.size() != static_cast<size_t>(kRunRequestLength)) {
        m_module.refuse(session, CMD_AC_SENDIMG_PART);
        return;
    }
    const int kind = readI32(payload.data());
    const int first = readI32(payload.data() + 4);
    const int last = readI32(payload.data() + 8);
    // first and last are both included and count from 0, so the highest valid last is
    // kCaptureReports - 1, and first equal to last asks for one report.
    if (resultImage(kind) == nullptr || first < 0 || last < first || last >= OlderProtocol::kCaptureReports) {
        m_module.refuse(session, CMD_AC_SENDIMG_PART);
        return;
    }
    m_module.sendCaptureReports(session, DAT_AC_IMAGE_PART, DAT_AC_IMAGE_PART_END, resultImageCopy(kind),
                                sequenceRange(first, last), false);
}

bool OlderExchanges::readPositions(const std::vector<unsigned char>& payload, const std::vector<int>& order,
                                   PatternCentreCheck* check)
{
    const int count = static_cast<int>(order.size());
    if (count == 0 || payload.size() != static_cast<size_t>(OlderProtocol::patternCenterLength(count)))
        return false;
    const unsigned char* p = payload.data();
    // Filled apart from *check, which therefore stays unchanged when a later test fails.
    PatternCentreCheck read;
    read.positions.assign(order.size(), cv::Point2d());
    for (int k = 0; k < count; ++k) {
        const cv::Point2d position(readF32(p + 8 * k), readF32(p + 8 * k + 4));
        if (!std::isfinite(position.x) || !std::isfinite(position.y))
            return false;
        // order must hold the numbers 0 to count - 1 once each, as they index positions directly.
        // With order {0, 2, 1}, the second position in the payload belongs to mark 2.
        read.positions[static_cast<size_t>(order[static_cast<size_t>(k)])] = position;
    }
    // The window and mounting follow the positions at 8 bytes per position: with 6 of them, width
    // is at byte 48, height at 50, ceiling at 52 and rear at 53.
    const unsigned char* tail = p + 8 * count;
    read.width = readU16(tail);
    read.height = readU16(tail + 2);
    read.ceiling = tail[4];
    read.rear = tail[5];
    if (read.width == 0 || read.height == 0 || read.ceiling > 1 || read.rear > 1)
        return false;
    const double nowhere = std::numeric_limits<double>::quiet_NaN();
    // NaN stands for "not found" until a check fills in a place; judge relies on it.
    read.found.assign(order.size(), cv::Point2d(nowhere, nowhere));
    *check = read;
    return true;
}

void OlderExchanges::checkAutoPositions(long session, const std::vector<unsigned char>& payload)
{
    const ModuleSettings& settings = m_module.state().settings;
    PatternCentreCheck check;
    if (!readPositions(payload, markOrder(OlderProtocol::markCounts(olderDeviceType(settings)).autoMarks), &check)) {
        m_module.refuse(session, CMD_AC_PATTERN_CENTER);
        return;
    }
    // Set before the ground truth is requested for this size, and kept even if the check then
    // yields 0.
    m_screen = cv::Size(check.width, check.height);
    // Each position against the nearest disc the camera saw, its pixels mapped onto the screen
    // through the camera's true view of a window of that size.
    CameraModel truth;
    // If the firmware leaves the work to the host, or the camera has no ground truth, no disc is
    // searched for, all marks stay not found and the answer is 0.
    if (olderModuleComputes(settings) && m_module.camera().groundTruth(m_screen, &truth)) {
        const std::vector<cv::Point2d> discs =
            discsSeen(m_module.exposedCapture(kImageKindWhite), m_module.exposedCapture(kImageKindPattern),
                      [&truth](cv::Point2d camera) { return truth.cameraToWindow(camera); });
        // The nearest disc is chosen for one mark at a time, so two marks may get the same disc.
        // Discs whose mapped place is not finite are passed over.
        for (size_t m = 0; m < check.positions.size(); ++m) {
            double best = std::numeric_limits<double>::infinity();
            for (const cv::Point2d& disc : discs) {
                const double distance = cv::norm(disc - check.positions[m]);
                if (std::isfinite(distance) && distance < best) {
                    best = distance;
                    check.found[m] = disc;
                }
            }
        }
    }
    judge(&check, kAutoTolerancePx);
    m_module.state().older.autoCheck = check;
    unsigned char result[4];
    writeI32(result, check.result);
    m_module.answer(session, RES_AC_RESULT, result, sizeof result);
}

void OlderExchanges::storeParameters(long session, const std::vector<unsigned char>& payload)
{
    OlderParameters parameters;
    const unsigned char* p = payload.data();
    // The length test has to come first: it keeps parseParameters and the reads below inside the
    // payload.
    if (payload.size() != static_cast<size_t>(OlderProtocol::kCalibPayloadSize)
        || !StoredCalibration::parseParameters(p, &parameters.params)) {
        m_module.refuse(session, CMD_SET_CALIB_PARAMETER);
        return;
    }
    parameters.width = readU16(p + kCalibWidthOffset);
    parameters.height = readU16(p + kCalibHeightOffset);
    parameters.ceiling = p[kCalibCeilingOffset];
    parameters.rear = p[kCalibRearOffset];
    if (parameters.width == 0 || parameters.height == 0 || parameters.ceiling > 1 || parameters.rear > 1) {
        m_module.refuse(session, CMD_SET_CALIB_PARAMETER);
        return;
    }
    // Reached only when all fields are valid, so a refused command keeps the former parameters and
    // screen size.
    m_module.state().older.parameters = parameters;
    m_screen = cv::Size(parameters.width, parameters.height);
    m_module.answer(session, RES_AC_READY_END);
}

void OlderExchanges::checkManualPositions(long session, const std::vector<unsigned char>& payload)
{
    ModuleState& state = m_module.state();
    PatternCentreCheck check;
    if (!readPositions(payload, OlderProtocol::manualMarkOrder(olderDeviceType(state.settings)), &check)) {
        m_module.refuse(session, CMD_MC_PATTERN_CENTER);
        return;
    }
    // Stops at the shorter of the two lists. A mark the pen has not pressed stays not found and
    // makes the result 0.
    for (size_t m = 0; m < check.positions.size() && m < state.manual.recorded.size(); ++m) {
        if (state.manual.recorded[m])
            check.found[m] = state.manual.pressedAt[m];
    }
    // The tolerance grows with the pen's noise: a noise of 0.5 gives 2 + 4 * 0.5 = 4 px.
    judge(&check, kManualTolerancePx + kManualToleranceSpreads * m_manual.penSettings().noise);
    state.older.manualCheck = check;
    unsigned char result[4];
    writeI32(result, check.result);
    m_module.answer(session, RES_MC_RESULT, result, sizeof result);
}

void OlderExchanges::unplugged()
{
    // Only the manual stage is told; images and registers stay until poweredUp, which needs the
    // state lock that this call does without.
    m_manual.unplugged();
}

void OlderExchanges::poweredUp()
{
    m_manual.poweredUp();
    m_images = ResultImages{};
    ModuleState& state = m_module.state();
    // These writes bypass writeRegister, so the camera's gain has to be set separately below to
    // match them.
    const auto neutral = OlderProtocol::brightnessWrites(kNeutralGainCode, kNeutralExposureCode);
    for (const iic_packet& write : neutral)
        state.registers[write.address] = write.value;
    state.camera.gain = ModuleCamera::kNeutralGain;
}

void OlderExchanges::setPenSettings(const PenSettings& settings)
{
    m_manual.setPenSettings(settings);
}

// *window is filled in even when the result is false, and is empty as long as no screen size is
// known.
bool OlderExchanges::groundTruth(CameraModel* model, cv::Size* window) const
{
    *window = m_screen;
    return m_module.camera().groundTruth(m_screen, model);
}

}  // namespace simulator
