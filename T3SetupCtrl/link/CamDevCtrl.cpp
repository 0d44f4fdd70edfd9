#include "T3SetupCtrl/link/CamDevCtrl.h"

#include "T3SetupCtrl/link/T2Utils.h"

#include <QMetaType>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

using namespace ModuleProtocol;

namespace {

// Read time-out of the receive loop in ms; bounds the delay of a stop request.
constexpr int kReadTimeoutMs = 500;
// Read time-out while draining the current live frame after a stop, in ms.
constexpr int kDrainTimeoutMs = 1000;
// Pause after a read error in ms, so an unplugged module does not spin a core until the
// connection watch stops the task.
constexpr int kReadErrorPauseMs = 10;
// Polls of the receive task when stopping it, and the gap between polls in ms (10 s in all).
constexpr int kStopPolls = 100;
constexpr int kStopPollMs = 100;
// Poll count that waits until the receive task has ended, however long that takes.
constexpr int kPollUntilEnded = -1;
// Gap between the opening commands in ms, so the module has answered one before the next.
constexpr int kOpeningGapMs = 200;
// Pause after the receive task has ended, in ms, before the handles are closed or reopened.
constexpr int kHandleSettleMs = 500;
// Pause after CMD_START_TRACKING at shutdown, in ms, before the command interface is closed.
constexpr int kTrackingResumeMs = 500;
// Pause after each camera register write in ms, so the sensor has applied one before the next.
constexpr int kRegisterWriteGapMs = 100;
// Poll step of a register read in ms.
constexpr int kRegisterReadStepMs = 20;

// A read of the receive loop is at most one report; anything shorter is padded with zeros, as
// the loop's zeroed buffer does for a short read.
struct PaddedReport {
    unsigned char bytes[kReportSize];
};

// The total-size field of the module's reports as handed to the frame signals, bounded by the
// frame buffer so that buf + size never leaves it.
int signalledSize(std::uint32_t totalSize)
{
    return static_cast<int>(std::min<std::uint32_t>(totalSize, kFrameBufferBytes));
}

} // namespace

CamDevCtrl::CamDevCtrl(QObject* parent)
    : QObject(parent)
    , m_receivedSeq(kCaptureReports, false)
    , m_frameBuffer(new unsigned char[kFrameBufferBytes]())
{
    // Pointer arguments cross to the GUI thread by queued delivery.
    qRegisterMetaType<unsigned char*>("unsigned char*");
    qRegisterMetaType<int*>("int*");
    stopSendFrame = 1;
    t3hid::hid_init();
}

CamDevCtrl::~CamDevCtrl()
{
    m_stopFlag = true;
    // The task reads this object and its handles: it must have ended before either goes.
    waitForReceiveTask(kPollUntilEnded);
    T2Utils::mSleep(kHandleSettleMs);
    bool commandOpen = false;
    {
        QMutexLocker lock(&m_handleMutex);
        commandOpen = m_cmdHandle != nullptr;
    }
    if (commandOpen) {
        request_tracking(true);
        T2Utils::mSleep(kTrackingResumeMs);
    }
    closeHandles();
    m_frameBuffer.reset();
    t3hid::hid_exit();
}

bool CamDevCtrl::GetNumCamera(bool)
{
    const std::vector<t3hid::hid_device_info> devices = t3hid::hid_enumerate(kVendorId, kProductId);
    const auto count = std::count_if(devices.begin(), devices.end(), [](const t3hid::hid_device_info& info) {
        return info.vendor_id == kVendorId && info.product_id == kProductId
               && (info.usage_page & ~1u) == kUsagePageCommand;
    });
    return count > 1;
}

bool CamDevCtrl::readDevHandle()
{
    bool commandOpen = false;
    {
        QMutexLocker lock(&m_handleMutex);
        commandOpen = m_cmdHandle != nullptr;
    }
    if (commandOpen) {
        m_stopFlag = true;
        // A task that outlasts the polls still reads the handle about to be closed.
        waitForReceiveTask(kPollUntilEnded);
        T2Utils::mSleep(kHandleSettleMs);
    }
    closeHandles();

    t3hid::hid_device* command = t3hid::hid_open(kVendorId, kProductId, nullptr);
    t3hid::hid_device* live = t3hid::hid_open_with_usage_page(kVendorId, kProductId, nullptr, kUsagePageLive);
    {
        QMutexLocker lock(&m_handleMutex);
        m_cmdHandle = command;
        m_liveHandle = live;
    }
    if (command == nullptr || live == nullptr)
        return false;

    m_avMode = false;
    CreateRecvPacketThread();
    T2Utils::mSleep(kOpeningGapMs);
    request_tracking(false);
    T2Utils::mSleep(kOpeningGapMs);
    request_sendversion();
    T2Utils::mSleep(kOpeningGapMs);
    request_sendoption();
    T2Utils::mSleep(kOpeningGapMs);
    request_get_eeprom();
    return true;
}

void CamDevCtrl::closeHandles()
{
    QMutexLocker lock(&m_handleMutex);
    t3hid::hid_close(m_cmdHandle);
    m_cmdHandle = nullptr;
    t3hid::hid_close(m_liveHandle);
    m_liveHandle = nullptr;
}

void CamDevCtrl::SetThreadAVMode(bool av)
{
    m_avMode = av;
}

bool CamDevCtrl::CreateRecvPacketThread()
{
    for (;;) {
        // A task that outlasted DeleteThread's polls still reads: it ends before the next one
        // starts, the stop flag staying set until then.
        if (isReceiveTaskRunning()) {
            m_stopFlag = true;
            waitForReceiveTask(kPollUntilEnded);
        }
        QMutexLocker lock(&m_receiveMutex);
        if (isReceiveTaskRunning())
            continue;  // another thread started one meanwhile
        m_stopFlag = false;
        QThreadPool* pool = QThreadPool::globalInstance();
        // The task runs as long as the connection; on a pool already filled by the watch task it
        // would wait for a free thread forever.
        if (pool->activeThreadCount() >= pool->maxThreadCount())
            pool->setMaxThreadCount(pool->activeThreadCount() + 1);
        m_receiveTaskRunning = true;
        m_receiveFuture = QtConcurrent::run(pool, [this] {
            receiveLoop();
            // The task's last access to this object.
            m_receiveTaskRunning.store(false, std::memory_order_release);
        });
        return true;
    }
}

void CamDevCtrl::DeleteThread()
{
    m_stopFlag = true;
    waitForReceiveTask(kStopPolls);
}

bool CamDevCtrl::isReceiveTaskRunning() const
{
    return m_receiveTaskRunning.load(std::memory_order_acquire);
}

bool CamDevCtrl::waitForReceiveTask(int polls)
{
    for (int i = 0; polls == kPollUntilEnded || i < polls; ++i) {
        T2Utils::mSleep(kStopPollMs);
        if (!isReceiveTaskRunning()) {
            // The pool's own end of the task; it also orders the task's frame-buffer writes
            // before whatever the caller reads next.
            QMutexLocker lock(&m_receiveMutex);
            m_receiveFuture.waitForFinished();
            return true;
        }
    }
    return false;
}

void CamDevCtrl::SetDeviceType(eDeviceType type, eLens lens)
{
    m_deviceType = type;
    const bool knownLens = lens >= LENS_1 && lens <= LENS_4;
    MAX_CORNERS_WIDE_AC = knownLens ? 20 : 0;
    MAX_CORNERS_WIDE_MC = knownLens ? 16 : 0;
}

void CamDevCtrl::ACProc()
{
    emit sigACNextStep();
}

// ---------------------------------------------------------------------------------------------
// Receive task

void CamDevCtrl::receiveLoop()
{
    t3hid::hid_device* handle = nullptr;
    const bool av = m_avMode.load();
    {
        QMutexLocker lock(&m_handleMutex);
        if (m_cmdHandle == nullptr)
            return;
        handle = av ? m_liveHandle : m_cmdHandle;
    }
    if (handle == nullptr)
        return;

    PaddedReport buffer;
    while (!m_stopFlag) {
        std::memset(buffer.bytes, 0, sizeof buffer.bytes);
        const int read = t3hid::hid_read_timeout(handle, buffer.bytes, kReportSize, kReadTimeoutMs);
        if (read > 0)
            dispatchReport(buffer.bytes, read);
        else if (read < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kReadErrorPauseMs));
        endStalledCapture();
    }
    if (av)
        drainLiveFrame(handle, buffer.bytes);
}

void CamDevCtrl::drainLiveFrame(t3hid::hid_device* handle, unsigned char* buffer)
{
    int misses = 0;
    for (;;) {
        std::memset(buffer, 0, kReportSize);
        const int read = t3hid::hid_read_timeout(handle, buffer, kReportSize, kDrainTimeoutMs);
        if (read < 1) {
            if (++misses >= 2)
                return;
            continue;
        }
        switch (drainReport(buffer, read)) {
        case DrainResult::FrameEnd:
            return;
        case DrainResult::ImagePlaced:
            misses = 0;
            break;
        case DrainResult::Dropped:
            break;
        }
    }
}

namespace {

// Points at a full report: the bytes read, zero-padded to one report. Null when the read is
// shorter than the header or than the payload its length field announces (a length beyond one
// report counts as a full report).
const unsigned char* completeReport(const unsigned char* report, int length, PaddedReport& padded)
{
    if (report == nullptr || length < kHeaderSize)
        return nullptr;
    const std::uint32_t announced = std::min<std::uint32_t>(readU32(report + kLengthOffset), kMaxPayload);
    if (static_cast<std::uint32_t>(length - kHeaderSize) < announced)
        return nullptr;
    if (length >= kReportSize)
        return report;
    std::memset(padded.bytes, 0, sizeof padded.bytes);
    std::memcpy(padded.bytes, report, static_cast<size_t>(length));
    return padded.bytes;
}

} // namespace

void CamDevCtrl::dispatchReport(const unsigned char* report, int length)
{
    PaddedReport padded;
    const unsigned char* r = completeReport(report, length, padded);
    if (r == nullptr)
        return;
    const std::uint32_t lengthField = readU32(r + kLengthOffset);
    const unsigned char* payload = r + kPayloadOffset;

    switch (readU32(r + kCodeOffset)) {
    case DAT_VERSION:
        emit sigSetFWVersion(versionText(payload[0], payload[1]));
        break;
    case CMD_IIC_RD:
        m_registerReadFlag = true;
        break;
    case DAT_IMAGE: {
        QMutexLocker lock(&m_imageMutex);
        handleLiveImage(r);
        break;
    }
    case DAT_IMGEND:
        handleLiveFrameEnd();
        break;
    case RES_AC_BLACK_END:
    case RES_AC_WHITE_END:
    case RES_AC_PATTERN_END:
    case RES_AC_READY_END:
        emit sigACNextStep();
        break;
    case DAT_AC_IMAGE:
        handleCaptureImage(r);
        break;
    case DAT_AC_IMGEND:
        handleCaptureBlockEnd();
        break;
    case DAT_AC_IMAGE_PART:
        handleCapturePart(r);
        break;
    case DAT_AC_IMAGE_PART_END:
        handleCapturePartEnd();
        break;
    case RES_MC_PATTERN_DONE:
        emit sigMCDone();
        break;
    case RES_MC_PATTERN_END:
        // The length is that of the index the pointer refers to, not the module's field: a
        // receiver takes 200 for a point list and would read that much here.
        m_pointIndex = static_cast<int>(readU32(payload));
        emit sigMCNextStep(&m_pointIndex, static_cast<int>(sizeof m_pointIndex));
        break;
    case DAT_OPTION:
        if (lengthField == static_cast<std::uint32_t>(kOptionLength))
            emit sigSetFWOption(payload[0], payload[1], payload[2], payload[3]);
        break;
    case DAT_EEPROM:
        // The whole block is taken whatever the length field says (it fits in one report).
        std::memcpy(m_eeprom, payload, sizeof m_eeprom);
        emit sigSetPrevTweak(m_eeprom);
        break;
    case DAT_MC_INPUT_POINT:
        if (lengthField == static_cast<std::uint32_t>(kInputPointLength)) {
            std::memcpy(m_points, payload, sizeof m_points);
            emit sigMCNextStep(reinterpret_cast<int*>(m_points), kInputPointLength);
        }
        break;
    default:
        break;  // every other code is read and dropped
    }
}

CamDevCtrl::DrainResult CamDevCtrl::drainReport(const unsigned char* report, int length)
{
    PaddedReport padded;
    const unsigned char* r = completeReport(report, length, padded);
    if (r == nullptr)
        return DrainResult::Dropped;
    switch (readU32(r + kCodeOffset)) {
    case DAT_IMGEND:
        // The frame is abandoned without the frame-end handling: no signal, no register writes,
        // and its reports still count towards the next frame end.
        return DrainResult::FrameEnd;
    case DAT_IMAGE: {
        QMutexLocker lock(&m_imageMutex);
        return handleLiveImage(r) ? DrainResult::ImagePlaced : DrainResult::Dropped;
    }
    default:
        return DrainResult::Dropped;
    }
}

// ---------------------------------------------------------------------------------------------
// Image reassembly

bool CamDevCtrl::placeImageData(const unsigned char* report, int reportCount, long imageBytes)
{
    const std::int32_t length = readI32(report + kLengthOffset);
    const std::int32_t sequence = readI32(report + kImageSequenceOffset);
    if (!imageReportFits(length, sequence, reportCount, imageBytes))
        return false;
    std::memcpy(m_frameBuffer.get() + imagePlacementOffset(sequence), report + kImageDataOffset,
                static_cast<size_t>(length - kImageMinLength));
    return true;
}

bool CamDevCtrl::handleLiveImage(const unsigned char* report)
{
    if (!placeImageData(report, kLiveReports, kLiveFrameBytes))
        return false;
    m_liveTotalSize = readU32(report + kImageTotalSizeOffset);
    ++m_liveReportCount;
    return true;
}

void CamDevCtrl::handleLiveFrameEnd()
{
    std::uint32_t size = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        if (m_liveReportCount == 0)
            return;  // no data since the last frame end: no empty frame, no register writes
        m_liveReportCount = 0;
        size = m_liveTotalSize;
    }
    flushRegisterQueue();
    emit sigNewFrame(m_frameBuffer.get(), signalledSize(size));
}

void CamDevCtrl::handleCaptureImage(const unsigned char* report)
{
    QMutexLocker lock(&m_imageMutex);
    if (m_captureState == CaptureState::Failed || !placeImageData(report, kCaptureReports, kCaptureBytes))
        return;
    m_captureTotalSize = readU32(report + kImageTotalSizeOffset);
    markReceivedLocked(readI32(report + kImageSequenceOffset));
}

void CamDevCtrl::handleCaptureBlockEnd()
{
    std::uint32_t size = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        if (m_captureState == CaptureState::Failed)
            return;
        if (m_blockIndex < kCaptureBlocks) {
            collectMissedImageSeqLocked(kReportsPerBlock * m_blockIndex, kReportsPerBlock * (m_blockIndex + 1));
            if (m_missedRuns.isEmpty()) {
                sendImageBlockLocked(m_imageKind, m_blockIndex + 1);
            } else {
                m_missingAtRoundStart = missedReportCountLocked();
                requestMissedSeqRunLocked();
            }
            return;
        }
        // The answer to the closing request: the capture is complete.
        if (m_captureTotalSize == 0)
            m_captureTotalSize = kCaptureBytes;
        size = m_captureTotalSize;
        m_captureState = CaptureState::Idle;
    }
    emit sigACNewFrame(m_frameBuffer.get(), signalledSize(size));
}

void CamDevCtrl::handleCapturePart(const unsigned char* report)
{
    QMutexLocker lock(&m_imageMutex);
    if (m_captureState == CaptureState::Failed || !runPendingLocked())
        return;
    const std::int32_t sequence = readI32(report + kImageSequenceOffset);
    const tRun& run = m_missedRuns[m_runIndex];
    if (sequence < run.first || sequence > run.last)
        return;  // not the run asked for: neither placed nor counted, so it is asked for again
    if (placeImageData(report, kCaptureReports, kCaptureBytes))
        markReceivedLocked(sequence);
}

void CamDevCtrl::handleCapturePartEnd()
{
    int failedKind = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        if (m_captureState == CaptureState::Failed || !runPendingLocked())
            return;
        ++m_runIndex;
        if (runPendingLocked()) {
            requestMissedSeqRunLocked();
            return;
        }
        // A round of re-requests has ended.
        collectMissedImageSeqLocked(kReportsPerBlock * m_blockIndex, kReportsPerBlock * (m_blockIndex + 1));
        if (m_missedRuns.isEmpty()) {
            if (m_blockIndex < kCaptureBlocks)
                sendImageBlockLocked(m_imageKind, m_blockIndex + 1);
            return;
        }
        const int missing = missedReportCountLocked();
        m_fruitlessRounds = missing < m_missingAtRoundStart ? 0 : m_fruitlessRounds + 1;
        m_missingAtRoundStart = missing;
        if (m_fruitlessRounds < kCaptureRetryRounds) {
            requestMissedSeqRunLocked();
            return;
        }
        m_captureState = CaptureState::Failed;
        failedKind = m_imageKind;
    }
    emit sigACCaptureFailed(failedKind);
}

void CamDevCtrl::endStalledCapture()
{
    int failedKind = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        if (m_captureState != CaptureState::Running
            || std::chrono::steady_clock::now() - m_captureProgressAt < std::chrono::milliseconds(kCaptureStallMs))
            return;
        m_captureState = CaptureState::Failed;
        failedKind = m_imageKind;
    }
    emit sigACCaptureFailed(failedKind);
}

void CamDevCtrl::markReceivedLocked(int sequence)
{
    if (m_receivedSeq[sequence])
        return;
    m_receivedSeq[sequence] = true;
    m_captureProgressAt = std::chrono::steady_clock::now();
}

int CamDevCtrl::missedReportCountLocked() const
{
    int count = 0;
    for (const tRun& run : m_missedRuns)
        count += run.last - run.first + 1;
    return count;
}

bool CamDevCtrl::runPendingLocked() const
{
    return m_runIndex >= 0 && m_runIndex < m_missedRuns.size();
}

void CamDevCtrl::clearCaptureStateLocked()
{
    std::fill(m_receivedSeq.begin(), m_receivedSeq.end(), false);
    m_missedRuns.clear();
    m_runIndex = 0;
}

void CamDevCtrl::sendImageBlockLocked(int kind, int block)
{
    if (block == 0) {
        clearCaptureStateLocked();
        std::memset(m_frameBuffer.get(), 0, kFrameBufferBytes);
    }
    m_imageKind = kind;
    m_blockIndex = block;
    m_captureState = CaptureState::Running;
    m_captureProgressAt = std::chrono::steady_clock::now();
    m_fruitlessRounds = 0;
    unsigned char payload[2] = {static_cast<unsigned char>(kind), static_cast<unsigned char>(block)};
    SendCommand(payload, CMD_AC_SENDIMG, sizeof payload);
}

void CamDevCtrl::collectMissedImageSeqLocked(int from, int to)
{
    m_missedRuns.clear();
    m_runIndex = 0;
    from = std::max(from, 0);
    to = std::min(to, kCaptureReports);
    int i = from;
    while (i < to) {
        if (m_receivedSeq[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < to && !m_receivedSeq[j])
            ++j;
        const int last = j - 1;
        // Every run lies within one block of 24: the module re-sends block by block.
        int first = i;
        while (first / kReportsPerBlock != last / kReportsPerBlock) {
            const int blockEnd = kReportsPerBlock * (first / kReportsPerBlock) + kReportsPerBlock - 1;
            m_missedRuns.append(tRun{first, blockEnd});
            first = blockEnd + 1;
        }
        m_missedRuns.append(tRun{first, last});
        i = j + 1;  // j is received, or the scan has reached `to`
    }
}

void CamDevCtrl::requestMissedSeqRunLocked()
{
    if (!runPendingLocked())
        return;
    const tRun run = m_missedRuns[m_runIndex];
    send_ac_sendimg_part(m_imageKind, run.first, run.last);
}

void CamDevCtrl::send_ac_sendimg(int kind, int block)
{
    QMutexLocker lock(&m_imageMutex);
    sendImageBlockLocked(kind, block);
}

void CamDevCtrl::send_ac_sendimg_part(int kind, int first, int last)
{
    unsigned char payload[12];
    writeI32(payload, kind);
    writeI32(payload + 4, first);
    writeI32(payload + 8, last);
    SendCommand(payload, CMD_AC_SENDIMG_PART, sizeof payload);
}

void CamDevCtrl::initImageSeqData()
{
    QMutexLocker lock(&m_imageMutex);
    clearCaptureStateLocked();
}

void CamDevCtrl::collectMissedImageSeq(int from, int to)
{
    QMutexLocker lock(&m_imageMutex);
    collectMissedImageSeqLocked(from, to);
}

void CamDevCtrl::startRequestMissedSeqRun()
{
    QMutexLocker lock(&m_imageMutex);
    m_runIndex = 0;
    requestMissedSeqRunLocked();
}

void CamDevCtrl::requestMissedSeqRun()
{
    QMutexLocker lock(&m_imageMutex);
    requestMissedSeqRunLocked();
}

QVector<CamDevCtrl::tRun> CamDevCtrl::missedRuns() const
{
    QMutexLocker lock(&m_imageMutex);
    return m_missedRuns;
}

int CamDevCtrl::runIndex() const
{
    QMutexLocker lock(&m_imageMutex);
    return m_runIndex;
}

int CamDevCtrl::blockIndex() const
{
    QMutexLocker lock(&m_imageMutex);
    return m_blockIndex;
}

void CamDevCtrl::request_sendframe()
{
    {
        QMutexLocker lock(&m_imageMutex);
        std::memset(m_frameBuffer.get(), 0xFF, kFrameBufferBytes);
    }
    SendCommand(nullptr, CMD_SENDFRAME, 0);
}

// ---------------------------------------------------------------------------------------------
// Camera registers

void CamDevCtrl::CamParamSendWait(unsigned short gain, unsigned int)
{
    const auto writes = brightnessWrites(gain);
    QMutexLocker lock(&m_registerMutex);
    m_registerQueue.clear();
    for (const iic_packet& write : writes)
        m_registerQueue.append(write);
    m_registerPending = true;
}

void CamDevCtrl::CamParamSendWait_Addr(unsigned short reg, unsigned char value)
{
    iic_packet write;
    write.address = reg;
    write.value = value;
    QMutexLocker lock(&m_registerMutex);
    m_registerQueue.clear();
    m_registerQueue.append(write);
    m_registerPending = true;
}

void CamDevCtrl::flushRegisterQueue()
{
    QMutexLocker lock(&m_registerMutex);
    if (!m_registerPending)
        return;
    // The entries stay; the next queuing replaces them.
    for (const iic_packet& write : std::as_const(m_registerQueue)) {
        camera_iic_write(write.address, write.value);
        T2Utils::mSleep(kRegisterWriteGapMs);
    }
    m_registerPending = false;
}

void CamDevCtrl::camera_iic_write(unsigned short reg, unsigned char value)
{
    SendIICCommand(false, reg, &value);
}

void CamDevCtrl::SendIICCommand(bool read, unsigned short reg, unsigned char* value)
{
    unsigned char payload[3];
    writeU16(payload, reg);
    payload[2] = value != nullptr ? *value : 0;
    if (!read) {
        SendCommand(payload, CMD_IIC_WR, sizeof payload);
        return;
    }
    // A stale answer must not end the wait for this one.
    m_registerReadFlag = false;
    SendCommand(payload, CMD_IIC_RD, sizeof payload);
    for (int waited = 0; !m_registerReadFlag && waited < kRegisterReadLimitMs; waited += kRegisterReadStepMs)
        T2Utils::mSleep(kRegisterReadStepMs);
    m_registerReadFlag = false;
}

unsigned char CamDevCtrl::camera_iic_read(unsigned short)
{
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Senders

int CamDevCtrl::hid_SendPacket(t3hid::hid_device* device, char* buffer, long length)
{
    if (device == nullptr || buffer == nullptr || length <= 0)
        return -1;
    return t3hid::hid_write(device, reinterpret_cast<const unsigned char*>(buffer), static_cast<size_t>(length));
}

void CamDevCtrl::SendCommand(unsigned char* payload, unsigned long code, long length)
{
    unsigned char report[kWriteSize];
    if (!buildCommandReport(static_cast<std::uint32_t>(code), payload, length, report))
        return;
    QMutexLocker lock(&m_handleMutex);
    if (m_cmdHandle != nullptr)
        hid_SendPacket(m_cmdHandle, reinterpret_cast<char*>(report), kWriteSize);
}

void CamDevCtrl::request_tracking(bool start)
{
    SendCommand(nullptr, start ? CMD_START_TRACKING : CMD_STOP_TRACKING, 0);
}

void CamDevCtrl::request_sendversion()
{
    SendCommand(nullptr, CMD_SENDVERSION, 0);
}

void CamDevCtrl::request_sendoption()
{
    SendCommand(nullptr, CMD_SEND_OPTION, 0);
}

void CamDevCtrl::request_get_eeprom()
{
    SendCommand(nullptr, CMD_GET_EEPROM, 0);
}

void CamDevCtrl::send_ac_black_start(eLens lens, int fw)
{
    unsigned char payload[3] = {0, 0, blackLevel(lens, fw)};
    SendCommand(payload, CMD_AC_BLACK_START, sizeof payload);
}

namespace {

void sendInt(CamDevCtrl& link, std::uint32_t code, int value)
{
    unsigned char payload[4];
    writeI32(payload, value);
    link.SendCommand(payload, code, sizeof payload);
}

} // namespace

void CamDevCtrl::send_ac_white_start(int milliseconds)
{
    sendInt(*this, CMD_AC_WHITE_START, milliseconds);
}

void CamDevCtrl::send_ac_pattern_start(int milliseconds)
{
    sendInt(*this, CMD_AC_PATTERN_START, milliseconds);
}

void CamDevCtrl::send_ac_result_generate()
{
    SendCommand(nullptr, CMD_AC_RESULT_GENERATE, 0);
}

void CamDevCtrl::send_set_calib_parameter(double* params, int ceiling, int rear, int width, int height, eLens lens,
                                          int environment, bool withOffsets, int count, float* offsets,
                                          bool withTracking, int yThreshold1, int yThreshold2, int fw)
{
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

void CamDevCtrl::send_mc_start()
{
    SendCommand(nullptr, CMD_MC_START, 0);
}

void CamDevCtrl::send_mc_end()
{
    SendCommand(nullptr, CMD_MC_END, 0);
}

void CamDevCtrl::send_mc_cancel()
{
    SendCommand(nullptr, CMD_MC_CANCEL, 0);
}

void CamDevCtrl::send_mc_pattern_start(int index)
{
    sendInt(*this, CMD_MC_PATTERN_START, index);
}

void CamDevCtrl::send_mc_get_input_point()
{
    SendCommand(nullptr, CMD_MC_GET_INPUT_POINT, 0);
}

void CamDevCtrl::request_set_fix_coord_ratio(int mode, double ratio)
{
    unsigned char payload[12];
    writeI32(payload, mode);
    writeF64(payload + 4, ratio);  // unaligned, right after the mode
    SendCommand(payload, CMD_SET_FIX_COORD_RATIO, sizeof payload);
}

void CamDevCtrl::request_send_coord(int first, int x, int y)
{
    unsigned char payload[12];
    writeI32(payload, first);
    writeI32(payload + 4, x);
    writeI32(payload + 8, y);
    SendCommand(payload, CMD_SEND_COORD, sizeof payload);
}

void CamDevCtrl::request_setup_alive()
{
    SendCommand(nullptr, CMD_SETUP_ALIVE, 0);
}

void CamDevCtrl::request_set_bin(int mode)
{
    sendInt(*this, CMD_SET_MONO_BIN, mode);
}

void CamDevCtrl::request_set_finger_touch_mode(int mode)
{
    sendInt(*this, CMD_SET_FINGER_TOUCH_MODE, mode);
}

void CamDevCtrl::request_set_image_reverse(int value)
{
    sendInt(*this, CMD_SET_IMAGE_REVERSE, value);
}
