/*
 * Connects the setup program to the older module by translating its reports into signals and its
 * requests into commands. Incoming reports reach dispatchOwnReport, which passes image reports to
 * the capture handlers. A capture starts with send_ac_sendimg and takes in the whole image, then
 * asks for missing runs one after another until none is left or the capture fails. The handlers
 * change the shared capture state under m_imageMutex, obtain a CaptureStep and carry it out
 * through act once the lock is released.
 */
#include "setup-older/link/CamDevCtrl.h"

#include "T3SetupCtrl/link/OlderProtocol.h"

#include <QMutexLocker>

using namespace ModuleProtocol;

namespace {

LinkProfile olderProfile()
{
    LinkProfile profile;
    profile.productId = kOlderProductId;
    profile.layout = OlderProtocol::kLayout;
    profile.captureReports = OlderProtocol::kCaptureReports;
    profile.liveReports = OlderProtocol::kLiveReports;
    // The older module takes every report twice.
    profile.writesPerReport = 2;
    profile.stopPolls = 30;  // 3 s
    profile.openingCommands = {CMD_STOP_TRACKING, CMD_SENDVERSION, CMD_SEND_OPTION};
    profile.emitEmptyLiveFrames = true;
    profile.drainPlacesImages = false;
    // Each register write already takes 10 ms between its two copies.
    profile.registerWriteGapMs = 0;
    return profile;
}

// The 4-byte result of RES_AC_RESULT and RES_MC_RESULT.
constexpr std::uint32_t kResultLength = 4;

} // namespace

CamDevCtrl::CamDevCtrl(QObject* parent)
    : ModuleLink(olderProfile(), parent)
{
}

CamDevCtrl::~CamDevCtrl()
{
    // This must happen here and not be left to the base destructor: by then the members of this
    // class are gone and a virtual call no longer reaches dispatchOwnReport.
    shutDown();
}

void CamDevCtrl::SetDeviceType(eDeviceType type)
{
    // Type and counts change together, because send_mc_pattern_center compares the order for the
    // type with the manual count and sends nothing when they disagree.
    m_deviceType = type;
    const OlderProtocol::MarkCounts counts = OlderProtocol::markCounts(type);
    MAX_CORNERS_WIDE_AC = counts.autoMarks;
    MAX_CORNERS_WIDE_MC = counts.manualMarks;
}

bool CamDevCtrl::dispatchOwnReport(std::uint32_t code, const unsigned char* report)
{
    const std::uint32_t lengthField = readU32(report + kLengthOffset);
    const unsigned char* payload = report + kPayloadOffset;
    switch (code) {
    case RES_AC_RESULT:
        emitACStepAnswer(code);
        // A result of any other length is not signalled, yet the report still counts as handled
        // and the step answer has already gone out.
        if (lengthField == kResultLength)
            emit sigSetCalibResult(readI32(payload));
        return true;
    case RES_MC_RESULT:
        // The module waits for the end of the manual stage before it tracks again.
        send_mc_end();
        if (lengthField == kResultLength)
            emit sigSetCalibResult(readI32(payload));
        return true;
    case RES_AC_RESULT_GENERATE_END:
        emitACStepAnswer(code);
        return true;
    case DAT_OPTION:
        // Three bytes whatever the length field says (they lie within the report).
        emit sigSetFWOption(payload[0], payload[1], payload[2]);
        return true;
    case DAT_AC_IMAGE:
        handleCaptureImage(report);
        return true;
    case DAT_AC_IMGEND:
        handleCaptureEnd();
        return true;
    case DAT_AC_IMAGE_PART:
        handleCapturePart(report);
        return true;
    case DAT_AC_IMAGE_PART_END:
        handleCapturePartEnd();
        return true;
    case DAT_EEPROM:
    case DAT_MC_INPUT_POINT:
    case DAT_AC_PATTERN_CENTER:
    case DAT_AC_CALIB_PARAMETER:
        return true;  // read and dropped
    default:
        // False tells the caller that the code is not one of this link's own reports.
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Capture reassembly, whole image

void CamDevCtrl::send_ac_sendimg(int kind)
{
    {
        // The old flags, the buffer and the remembered part are reset in one locked step before
        // the command goes out, so nothing left from an earlier capture can count towards this
        // one.
        QMutexLocker lock(&m_imageMutex);
        m_capture.clear();
        fillFrameBufferLocked(0);
        m_capture.start(kind);
        m_lastPartSince = kNoPartSince;
    }
    const unsigned char payload[1] = {static_cast<unsigned char>(kind)};
    SendCommand(const_cast<unsigned char*>(payload), CMD_AC_SENDIMG, sizeof payload);
}

void CamDevCtrl::collectMissedImageSeq()
{
    QMutexLocker lock(&m_imageMutex);
    collectMissedImageSeqLocked();
}

void CamDevCtrl::collectMissedImageSeqLocked()
{
    m_capture.collect(0, OlderProtocol::kCaptureReports, CaptureRuns::Split::ByLength, OlderProtocol::kMaxRunLength);
}

void CamDevCtrl::handleCaptureImage(const unsigned char* report)
{
    QMutexLocker lock(&m_imageMutex);
    // Only a requested capture is placed: a stray report must not change an image that its
    // receiver is still copying.
    if (m_capture.state() != CaptureRuns::State::Running
        || !placeImageDataLocked(report, OlderProtocol::kCaptureReports, kCaptureBytes))
        return;
    m_capture.setTotalSize(readU32(report + kImageTotalSizeOffset));
    // Marked only after the data was placed: a report that placeImageDataLocked refuses stays
    // missing and is asked for again.
    m_capture.markReceived(readI32(report + kImageSequenceOffset));
}

void CamDevCtrl::handleCaptureEnd()
{
    CaptureStep step;
    {
        QMutexLocker lock(&m_imageMutex);
        if (m_capture.state() != CaptureRuns::State::Running)
            return;
        // No placed report has told the size, so the full capture size is used. It has to be set
        // before the missing runs are collected.
        if (m_capture.totalSize() == 0)
            m_capture.setTotalSize(kCaptureBytes);
        collectMissedImageSeqLocked();
        // False, because the end of the first full transmission is not the end of a round of
        // re-requests.
        step = nextRoundLocked(false);
    }
    act(step);
}

void CamDevCtrl::handleCapturePart(const unsigned char* report)
{
    CaptureStep step;
    {
        QMutexLocker lock(&m_imageMutex);
        if (m_capture.state() != CaptureRuns::State::Running || !m_capture.runPending())
            return;
        const std::int32_t sequence = readI32(report + kImageSequenceOffset);
        const tRun run = m_capture.currentRun();
        const bool inRun = sequence >= run.first && sequence <= run.last;
        // A stray only tells whose end comes next while none of the run's own reports came.
        if (inRun || m_lastPartSince == kNoPartSince)
            m_lastPartSince = sequence;
        // Not the run asked for (a late copy, or reordered past the run's last report): neither
        // placed nor counted, so it is asked for again.
        if (!inRun || !placeImageDataLocked(report, OlderProtocol::kCaptureReports, kCaptureBytes))
            return;
        m_capture.markReceived(sequence);
        // The run's last report closes it even if earlier ones were lost. Those stay unmarked and
        // turn up again when the whole image is collected after the round.
        if (sequence != run.last)
            return;
        step = closeRunLocked();
    }
    act(step);
}

void CamDevCtrl::handleCapturePartEnd()
{
    CaptureStep step;
    {
        QMutexLocker lock(&m_imageMutex);
        // Each end uses up the remembered part, even an end that is then ignored, so the next
        // answer is judged by its own reports alone.
        const int lastPart = m_lastPartSince;
        m_lastPartSince = kNoPartSince;
        if (m_capture.state() != CaptureRuns::State::Running || !m_capture.runPending())
            return;
        const tRun& run = m_capture.currentRun();
        // Suppose report 232 closed run 0 to 232 and run 500 to 600 is now current. The end of the
        // first answer still finds 232 remembered, which lies outside the new run, so it must not
        // close that one.
        if (lastPart != kNoPartSince && (lastPart < run.first || lastPart > run.last))
            return;
        // The current run's answer has ended without its last report: the capture moves on.
        step = closeRunLocked();
    }
    act(step);
}

CamDevCtrl::CaptureStep CamDevCtrl::closeRunLocked()
{
    // m_lastPartSince is deliberately left alone here: the end message of the run just closed may
    // still follow and is recognised by it.
    m_capture.setRunIndex(m_capture.runIndex() + 1);
    if (m_capture.runPending())
        return CaptureStep{CaptureStep::RequestRun, m_capture.currentRun(), m_capture.kind(), 0};
    // A round of re-requests has ended: the whole image is looked at again.
    collectMissedImageSeqLocked();
    return nextRoundLocked(true);
}

CamDevCtrl::CaptureStep CamDevCtrl::nextRoundLocked(bool roundEnded)
{
    // No missing run means that every report has arrived, so the capture is finished whether or
    // not re-requests were needed.
    if (m_capture.runs().isEmpty()) {
        m_capture.finish();
        return CaptureStep{CaptureStep::Complete, {}, m_capture.kind(), m_capture.totalSize()};
    }
    // The first collection opens the rounds. After a round, roundEndedWithoutImage decides: true
    // gives the capture up, false lets another round begin with the newly collected runs.
    if (!roundEnded) {
        m_capture.beginRound();
    } else if (m_capture.roundEndedWithoutImage()) {
        m_capture.fail();
        return CaptureStep{CaptureStep::Fail, {}, m_capture.kind(), 0};
    }
    return CaptureStep{CaptureStep::RequestRun, m_capture.currentRun(), m_capture.kind(), 0};
}

// Call this without m_imageMutex held, since a request or a signal's receiver may take time or
// need the lock itself.
void CamDevCtrl::act(const CaptureStep& step)
{
    switch (step.what) {
    case CaptureStep::Nothing:
        return;
    case CaptureStep::RequestRun:
        send_ac_sendimg_part(step.kind, step.run.first, step.run.last);
        return;
    case CaptureStep::Complete:
        emit sigACNewFrame(frameBufferForSignal(), signalledSize(step.size));
        return;
    case CaptureStep::Fail:
        emit sigACCaptureFailed(step.kind);
        return;
    }
}

void CamDevCtrl::request_sendframe()
{
    SendCommand(nullptr, CMD_SENDFRAME, 0);
}

// ---------------------------------------------------------------------------------------------
// Camera registers

void CamDevCtrl::CamParamSendWait(unsigned short gain, unsigned int exposure)
{
    const auto writes = OlderProtocol::brightnessWrites(gain, exposure);
    queueRegisterWrites(QVector<iic_packet>(writes.begin(), writes.end()));
}

// ---------------------------------------------------------------------------------------------
// Senders of the older module's own payloads

void CamDevCtrl::send_ac_black_start(eResolution resolution)
{
    unsigned char payload[OlderProtocol::kBlackStartLength];
    const int length = OlderProtocol::blackStartPayload(resolution, payload);
    // A length of 0 means that the resolution has no payload, and the command then goes out bare
    // with a null pointer.
    SendCommand(length > 0 ? payload : nullptr, CMD_AC_BLACK_START, length);
}

void CamDevCtrl::send_ac_white_start()
{
    SendCommand(nullptr, CMD_AC_WHITE_START, 0);
}

void CamDevCtrl::send_ac_pattern_start()
{
    SendCommand(nullptr, CMD_AC_PATTERN_START, 0);
}

void CamDevCtrl::send_set_calib_parameter(double* params, int ceiling, int rear, int width, int height)
{
    auto payload = OlderProtocol::calibParameterPayload(params, ceiling, rear, width, height);
    SendCommand(payload.data(), CMD_SET_CALIB_PARAMETER, static_cast<long>(payload.size()));
}

void CamDevCtrl::send_ac_pattern_center(Point2D32f* marks, int ceiling, int rear, int width, int height)
{
    // Auto marks go out in their natural order, 0 to 19 for device type 1. With a count of 0 the
    // list stays empty and sendMarkPositions sends nothing.
    std::vector<int> order;
    for (int i = 0; i < MAX_CORNERS_WIDE_AC; ++i)
        order.push_back(i);
    sendMarkPositions(CMD_AC_PATTERN_CENTER, marks, order, ceiling, rear, width, height);
}

void CamDevCtrl::send_mc_pattern_center(Point2D32f* marks, int ceiling, int rear, int width, int height)
{
    const std::vector<int> order = OlderProtocol::manualMarkOrder(m_deviceType);
    if (static_cast<int>(order.size()) != MAX_CORNERS_WIDE_MC)
        return;  // the mark counts belong to another device type
    sendMarkPositions(CMD_MC_PATTERN_CENTER, marks, order, ceiling, rear, width, height);
}

void CamDevCtrl::sendMarkPositions(std::uint32_t code, const Point2D32f* marks, const std::vector<int>& order,
                                   int ceiling, int rear, int width, int height)
{
    // An empty order ends here too, as with a device type that has no marks: its counts agree at
    // 0, so the check in send_mc_pattern_center lets it through.
    if (marks == nullptr || order.empty() || static_cast<int>(order.size()) > kMaxMarks)
        return;
    std::vector<OlderProtocol::MarkPosition> positions;
    // The order holds indices into marks: an order starting 3, 1 sends marks[3] first. The
    // caller's list must therefore reach the highest index in the order.
    for (int mark : order)
        positions.push_back({marks[mark].x, marks[mark].y});
    std::vector<unsigned char> payload = OlderProtocol::patternCenterPayload(positions, width, height, ceiling, rear);
    SendCommand(payload.data(), code, static_cast<long>(payload.size()));
}
