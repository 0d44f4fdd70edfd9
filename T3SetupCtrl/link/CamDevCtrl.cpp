/*
 * Specialises ModuleLink for one module: it supplies the link profile, handles the reports of its
 * own codes and builds its commands. A capture is fetched as a dialogue: a block is requested, its
 * image reports are placed and marked, and the block's end report leads to the next block or to
 * re-requests of the missing runs, one run at a time. After the last block, a closing request with
 * index kCaptureBlocks is sent, and its answer signals the frame. The capture state is shared
 * under m_imageMutex, which the methods ending in Locked expect to be held already.
 */
#include "T3SetupCtrl/link/CamDevCtrl.h"

#include <QMutexLocker>

#include <cstring>

using namespace ModuleProtocol;

namespace {

// Handed to the ModuleLink constructor, so it has to be complete before any member of CamDevCtrl
// exists; that is why it is a free function.
LinkProfile newerProfile()
{
    LinkProfile profile;
    profile.productId = kProductId;
    profile.layout = ImageLayout::Blocked;
    profile.captureReports = kCaptureReports;
    profile.liveReports = kLiveReports;
    profile.writesPerReport = 1;
    profile.stopPolls = 100;  // 10 s
    profile.openingCommands = {CMD_STOP_TRACKING, CMD_SENDVERSION, CMD_SEND_OPTION, CMD_GET_EEPROM};
    profile.emitEmptyLiveFrames = false;
    profile.drainPlacesImages = true;
    // Pause after each camera register write in ms, so the sensor has applied one before the next.
    profile.registerWriteGapMs = 100;
    return profile;
}

// The payload is 4 bytes whatever the value, written by writeI32 so that the encoding stays in one
// place.
void sendInt(CamDevCtrl& link, std::uint32_t code, int value)
{
    unsigned char payload[4];
    writeI32(payload, value);
    link.SendCommand(payload, code, sizeof payload);
}

} // namespace

CamDevCtrl::CamDevCtrl(QObject* parent)
    : ModuleLink(newerProfile(), parent)
{
}

CamDevCtrl::~CamDevCtrl()
{
    // Has to run here, while this class's part of the object still exists; in ModuleLink's
    // destructor its members and overrides would be gone.
    shutDown();
}

// An unknown lens sets both mark counts to 0. The range test relies on LENS_1 to LENS_4 being
// consecutive.
void CamDevCtrl::SetDeviceType(eDeviceType type, eLens lens)
{
    m_deviceType = type;
    const bool knownLens = lens >= LENS_1 && lens <= LENS_4;
    MAX_CORNERS_WIDE_AC = knownLens ? 20 : 0;
    MAX_CORNERS_WIDE_MC = knownLens ? 16 : 0;
}

// Returns true for a code that belongs to this class, even when the report is ignored because its
// length field is wrong; false leaves the code to the caller.
bool CamDevCtrl::dispatchOwnReport(std::uint32_t code, const unsigned char* report)
{
    const std::uint32_t lengthField = readU32(report + kLengthOffset);
    const unsigned char* payload = report + kPayloadOffset;
    switch (code) {
    case DAT_AC_IMAGE:
        handleCaptureImage(report);
        return true;
    case DAT_AC_IMGEND:
        handleCaptureBlockEnd();
        return true;
    case DAT_AC_IMAGE_PART:
        handleCapturePart(report);
        return true;
    case DAT_AC_IMAGE_PART_END:
        handleCapturePartEnd();
        return true;
    case DAT_OPTION:
        if (lengthField == static_cast<std::uint32_t>(kOptionLength))
            emit sigSetFWOption(payload[0], payload[1], payload[2], payload[3]);
        return true;
    case DAT_EEPROM:
        // The whole block is taken whatever the length field says (it fits in one report).
        std::memcpy(m_eeprom, payload, sizeof m_eeprom);
        emit sigSetPrevTweak(m_eeprom);
        return true;
    // The signal carries a pointer into m_points, not a copy, so the next report of this kind
    // overwrites what a receiver still holds.
    case DAT_MC_INPUT_POINT:
        if (lengthField == static_cast<std::uint32_t>(kInputPointLength)) {
            std::memcpy(m_points, payload, sizeof m_points);
            emit sigMCNextStep(reinterpret_cast<int*>(m_points), kInputPointLength);
        }
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Capture reassembly, block by block

void CamDevCtrl::handleCaptureImage(const unsigned char* report)
{
    // A report that could not be placed is not marked as received either, so its sequence number
    // still counts as missing when the block is collected.
    QMutexLocker lock(&m_imageMutex);
    if (m_capture.state() == CaptureRuns::State::Failed || !placeImageDataLocked(report, kCaptureReports, kCaptureBytes))
        return;
    m_capture.setTotalSize(readU32(report + kImageTotalSizeOffset));
    m_capture.markReceived(readI32(report + kImageSequenceOffset));
}

// Runs at the end of a requested block and again for the closing request; m_blockIndex tells the
// two apart. The size is copied under the lock, and the signal goes out after it is released, so a
// directly connected slot runs without m_imageMutex held.
void CamDevCtrl::handleCaptureBlockEnd()
{
    std::uint32_t size = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        if (m_capture.state() == CaptureRuns::State::Failed)
            return;
        // An intact block kCaptureBlocks - 1 makes the next request carry index kCaptureBlocks,
        // which is the closing one and fails this test when it is answered.
        if (m_blockIndex < kCaptureBlocks) {
            collectBlockLocked();
            if (m_capture.runs().isEmpty()) {
                sendImageBlockLocked(m_capture.kind(), m_blockIndex + 1);
            } else {
                // A new round starts only here, at the first re-request for a block;
                // handleCapturePartEnd carries it on from run to run.
                m_capture.beginRound();
                requestMissedSeqRunLocked();
            }
            return;
        }
        // The answer to the closing request: the capture is complete. Idle from here, so a late
        // closing answer is signalled again, as the module sent it.
        if (m_capture.totalSize() == 0)
            m_capture.setTotalSize(kCaptureBytes);
        size = m_capture.totalSize();
        m_capture.finish();
    }
    emit sigACNewFrame(frameBufferForSignal(), signalledSize(size));
}

// Takes only reports of the run in progress, both ends included: for a run of 5 to 9, number 9 is
// placed and 10 is dropped.
void CamDevCtrl::handleCapturePart(const unsigned char* report)
{
    QMutexLocker lock(&m_imageMutex);
    if (m_capture.state() == CaptureRuns::State::Failed || !m_capture.runPending())
        return;
    const std::int32_t sequence = readI32(report + kImageSequenceOffset);
    const tRun& run = m_capture.currentRun();
    if (sequence < run.first || sequence > run.last)
        return;  // not the run asked for: neither placed nor counted, so it is asked for again
    if (placeImageDataLocked(report, kCaptureReports, kCaptureBytes))
        m_capture.markReceived(sequence);
}

// Moves on to the next missing run. After the last one the block is collected again: nothing
// missing leads to the next block, while runs still missing are requested again unless the round
// brought no image data, which ends the capture as failed.
void CamDevCtrl::handleCapturePartEnd()
{
    int failedKind = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        if (m_capture.state() == CaptureRuns::State::Failed || !m_capture.runPending())
            return;
        m_capture.setRunIndex(m_capture.runIndex() + 1);
        if (m_capture.runPending()) {
            requestMissedSeqRunLocked();
            return;
        }
        // A round of re-requests has ended.
        collectBlockLocked();
        if (m_capture.runs().isEmpty()) {
            if (m_blockIndex < kCaptureBlocks)
                sendImageBlockLocked(m_capture.kind(), m_blockIndex + 1);
            return;
        }
        if (!m_capture.roundEndedWithoutImage()) {
            requestMissedSeqRunLocked();
            return;
        }
        // From here on the report handlers return at once for this capture, so late reports cannot
        // revive it.
        m_capture.fail();
        failedKind = m_capture.kind();
    }
    emit sigACCaptureFailed(failedKind);
}

// Looks at the current block only: block 2 spans from 2 x kReportsPerBlock up to the start of
// block 3.
void CamDevCtrl::collectBlockLocked()
{
    m_capture.collect(kReportsPerBlock * m_blockIndex, kReportsPerBlock * (m_blockIndex + 1),
                      CaptureRuns::Split::AtBlockEnds, kReportsPerBlock);
}

// Block 0 starts a new capture, so it drops the old state and zeroes the buffer; later blocks must
// keep both, as they add to the same image. Kind and block travel as one byte each, so both have
// to stay within 0 to 255.
void CamDevCtrl::sendImageBlockLocked(int kind, int block)
{
    if (block == 0) {
        m_capture.clear();
        fillFrameBufferLocked(0);
    }
    m_blockIndex = block;
    m_capture.start(kind);
    unsigned char payload[2] = {static_cast<unsigned char>(kind), static_cast<unsigned char>(block)};
    SendCommand(payload, CMD_AC_SENDIMG, sizeof payload);
}

void CamDevCtrl::requestMissedSeqRunLocked()
{
    if (!m_capture.runPending())
        return;
    // Sends a single run; the next one waits for the part-end report of this one.
    const tRun run = m_capture.currentRun();
    send_ac_sendimg_part(m_capture.kind(), run.first, run.last);
}

void CamDevCtrl::send_ac_sendimg(int kind, int block)
{
    QMutexLocker lock(&m_imageMutex);
    sendImageBlockLocked(kind, block);
}

// Only updates the list of missing runs; no request is sent.
void CamDevCtrl::collectMissedImageSeq(int from, int to)
{
    QMutexLocker lock(&m_imageMutex);
    m_capture.collect(from, to, CaptureRuns::Split::AtBlockEnds, kReportsPerBlock);
}

int CamDevCtrl::blockIndex() const
{
    QMutexLocker lock(&m_imageMutex);
    return m_blockIndex;
}

void CamDevCtrl::request_sendframe()
{
    // Filled before the command goes out; the other way round, the fill could wipe image data that
    // had already arrived.
    fillFrameBuffer(0xFF);
    SendCommand(nullptr, CMD_SENDFRAME, 0);
}

// ---------------------------------------------------------------------------------------------
// Camera registers

void CamDevCtrl::CamParamSendWait(unsigned short gain, unsigned int)
{
    // The gain may expand to several register writes, queued together in the order given. The
    // unnamed second argument has no effect.
    const auto writes = brightnessWrites(gain);
    queueRegisterWrites(QVector<iic_packet>(writes.begin(), writes.end()));
}

void CamDevCtrl::CamParamSendWait_Addr(unsigned short reg, unsigned char value)
{
    iic_packet write;
    write.address = reg;
    write.value = value;
    queueRegisterWrites({write});
}

// ---------------------------------------------------------------------------------------------
// Senders of the newer module's own payloads

void CamDevCtrl::send_ac_black_start(eLens lens, int fw)
{
    // The first two bytes are fixed at 0; only the third depends on lens and firmware.
    unsigned char payload[3] = {0, 0, blackLevel(lens, fw)};
    SendCommand(payload, CMD_AC_BLACK_START, sizeof payload);
}

void CamDevCtrl::send_ac_white_start(int milliseconds)
{
    sendInt(*this, CMD_AC_WHITE_START, milliseconds);
}

void CamDevCtrl::send_ac_pattern_start(int milliseconds)
{
    sendInt(*this, CMD_AC_PATTERN_START, milliseconds);
}

void CamDevCtrl::send_set_calib_parameter(double* params, int ceiling, int rear, int width, int height, eLens lens,
                                          int environment, bool withOffsets, int count, float* offsets,
                                          bool withTracking, int yThreshold1, int yThreshold2, int fw)
{
    // params and offsets are stored as pointers, so the caller's arrays must stay valid until the
    // payload has been built. The length sent is taken from the built payload, so it follows
    // whatever the builder included.
    CalibParameterArgs args;
    args.params = params;
    args.ceiling = ceiling;
    args.rear = rear;
    args.width = width;
    args.height = height;
    args.lens = lens;
    args.environment = environment;
    args.withOffsets = withOffsets;
    args.offsetCount = count;
    args.offsets = offsets;
    args.withTracking = withTracking;
    args.yThreshold1 = yThreshold1;
    args.yThreshold2 = yThreshold2;
    args.firmware = fw;
    auto payload = buildCalibParameterPayload(args);
    SendCommand(payload.data(), CMD_SET_CALIB_PARAMETER, static_cast<long>(payload.size()));
}
