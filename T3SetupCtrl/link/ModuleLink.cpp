#include "T3SetupCtrl/link/ModuleLink.h"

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
// Gap between two polls of the receive task when stopping it, in ms.
constexpr int kStopPollMs = 100;
// Poll count that waits until the receive task has ended, however long that takes.
constexpr int kPollUntilEnded = -1;
// Gap between the opening commands in ms, so the module has answered one before the next.
constexpr int kOpeningGapMs = 200;
// Pause after the receive task has ended, in ms, before the handles are closed or reopened.
constexpr int kHandleSettleMs = 500;
// Pause after CMD_START_TRACKING at shutdown, in ms, before the command interface is closed.
constexpr int kTrackingResumeMs = 500;
// Poll step of a register read in ms.
constexpr int kRegisterReadStepMs = 20;

// A read of the receive loop is at most one report; anything shorter is padded with zeros, as
// the loop's zeroed buffer does for a short read.
struct PaddedReport {
    unsigned char bytes[kReportSize];
};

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

void sendInt(ModuleLink& link, std::uint32_t code, int value)
{
    unsigned char payload[4];
    writeI32(payload, value);
    link.SendCommand(payload, code, sizeof payload);
}

} // namespace

ModuleLink::ModuleLink(LinkProfile profile, QObject* parent)
    : QObject(parent)
    , m_profile(std::move(profile))
    , m_capture(m_profile.captureReports)
    , m_frameBuffer(new unsigned char[kFrameBufferBytes]())
{
    stopSendFrame = 1;
    // Pointer arguments cross to the GUI thread by queued delivery.
    qRegisterMetaType<unsigned char*>("unsigned char*");
    qRegisterMetaType<int*>("int*");
    t3hid::hid_init();
}

ModuleLink::~ModuleLink()
{
    // Each link's destructor has shut down already: the task, which calls into the derived
    // link, must have ended before that part of the object goes.
    Q_ASSERT(m_shutDown);
}

void ModuleLink::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_stopFlag = true;
    // The task reads this object and its handles: it must have ended before either goes.
    waitForReceiveTask(kPollUntilEnded);
    T2Utils::mSleep(kHandleSettleMs);
    if (commandInterfaceOpen()) {
        request_tracking(true);
        T2Utils::mSleep(kTrackingResumeMs);
    }
    closeHandles();
    m_frameBuffer.reset();
    t3hid::hid_exit();
}

bool ModuleLink::GetNumCamera(bool)
{
    const unsigned short product = m_profile.productId;
    const std::vector<t3hid::hid_device_info> devices = t3hid::hid_enumerate(kVendorId, product);
    const auto count = std::count_if(devices.begin(), devices.end(), [product](const t3hid::hid_device_info& info) {
        return info.vendor_id == kVendorId && info.product_id == product
               && (info.usage_page & ~1u) == kUsagePageCommand;
    });
    return count > 1;
}

bool ModuleLink::readDevHandle()
{
    if (commandInterfaceOpen()) {
        m_stopFlag = true;
        // A task that outlasts the polls still reads the handle about to be closed.
        waitForReceiveTask(kPollUntilEnded);
        T2Utils::mSleep(kHandleSettleMs);
    }
    closeHandles();

    t3hid::hid_device* command = t3hid::hid_open(kVendorId, m_profile.productId, nullptr);
    t3hid::hid_device* live =
        t3hid::hid_open_with_usage_page(kVendorId, m_profile.productId, nullptr, kUsagePageLive);
    {
        QMutexLocker lock(&m_handleMutex);
        m_cmdHandle = command;
        m_liveHandle = live;
        m_moduleLost = false;
    }
    if (command == nullptr || live == nullptr)
        return false;

    m_avMode = false;
    CreateRecvPacketThread();
    for (std::uint32_t code : m_profile.openingCommands) {
        T2Utils::mSleep(kOpeningGapMs);
        SendCommand(nullptr, code, 0);
    }
    return true;
}

bool ModuleLink::commandInterfaceOpen() const
{
    QMutexLocker lock(&m_handleMutex);
    return m_cmdHandle != nullptr;
}

void ModuleLink::closeHandles()
{
    QMutexLocker lock(&m_handleMutex);
    t3hid::hid_close(m_cmdHandle);
    m_cmdHandle = nullptr;
    t3hid::hid_close(m_liveHandle);
    m_liveHandle = nullptr;
}

void ModuleLink::SetThreadAVMode(bool av)
{
    m_avMode = av;
}

bool ModuleLink::CreateRecvPacketThread()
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

void ModuleLink::DeleteThread()
{
    m_stopFlag = true;
    waitForReceiveTask(m_profile.stopPolls);
}

bool ModuleLink::isReceiveTaskRunning() const
{
    return m_receiveTaskRunning.load(std::memory_order_acquire);
}

bool ModuleLink::waitForReceiveTask(int polls)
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

void ModuleLink::ACProc()
{
    emit sigACNextStep();
}

void ModuleLink::emitACStepAnswer(std::uint32_t code)
{
    emit sigACNextStep();
    emit sigACStepAnswer(code);
}

// ---------------------------------------------------------------------------------------------
// Receive task

void ModuleLink::receiveLoop()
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
        const int read = readReport(handle, buffer.bytes, kReadTimeoutMs);
        if (read < 0)
            return;
        if (read > 0)
            dispatchReport(buffer.bytes, read);
        endStalledCapture();
    }
    if (av)
        drainLiveFrame(handle, buffer.bytes);
}

void ModuleLink::drainLiveFrame(t3hid::hid_device* handle, unsigned char* buffer)
{
    int misses = 0;
    for (;;) {
        const int read = readReport(handle, buffer, kDrainTimeoutMs);
        if (read < 0)
            return;
        if (read == 0) {
            if (++misses >= 2)
                return;
            continue;
        }
        switch (drainReport(buffer, read)) {
        case DrainResult::FrameEnd:
            return;
        case DrainResult::ImagePlaced:
        case DrainResult::ImageSkipped:
            misses = 0;
            break;
        case DrainResult::Dropped:
            break;
        }
    }
}

int ModuleLink::readReport(t3hid::hid_device* handle, unsigned char* buffer, int milliseconds)
{
    std::memset(buffer, 0, kReportSize);
    const int read = t3hid::hid_read_timeout(handle, buffer, kReportSize, milliseconds);
    // hidapi answers every read of a removed node with -1 at once: nothing more will come.
    if (read < 0)
        m_moduleLost = true;
    return read;
}

void ModuleLink::dispatchReport(const unsigned char* report, int length)
{
    PaddedReport padded;
    const unsigned char* r = completeReport(report, length, padded);
    if (r == nullptr)
        return;
    const std::uint32_t code = readU32(r + kCodeOffset);
    if (!dispatchOwnReport(code, r))
        dispatchSharedReport(code, r);
}

void ModuleLink::dispatchSharedReport(std::uint32_t code, const unsigned char* report)
{
    const unsigned char* payload = report + kPayloadOffset;
    switch (code) {
    case DAT_VERSION:
        emit sigSetFWVersion(versionText(payload[0], payload[1]));
        break;
    case CMD_IIC_RD:
        m_registerReadFlag = true;
        break;
    case DAT_IMAGE: {
        QMutexLocker lock(&m_imageMutex);
        handleLiveImageLocked(report);
        break;
    }
    case DAT_IMGEND:
        handleLiveFrameEnd();
        break;
    case RES_AC_BLACK_END:
    case RES_AC_WHITE_END:
    case RES_AC_PATTERN_END:
    case RES_AC_READY_END:
        emitACStepAnswer(code);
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
    default:
        break;  // every other code is read and dropped
    }
}

ModuleLink::DrainResult ModuleLink::drainReport(const unsigned char* report, int length)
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
        if (!m_profile.drainPlacesImages) {
            const bool fits = imageReportFits(readI32(r + kLengthOffset), readI32(r + kImageSequenceOffset),
                                              m_profile.liveReports, kLiveFrameBytes, m_profile.layout);
            return fits ? DrainResult::ImageSkipped : DrainResult::Dropped;
        }
        QMutexLocker lock(&m_imageMutex);
        return handleLiveImageLocked(r) ? DrainResult::ImagePlaced : DrainResult::Dropped;
    }
    default:
        return DrainResult::Dropped;
    }
}

// ---------------------------------------------------------------------------------------------
// Image side

int ModuleLink::signalledSize(std::uint32_t totalSize)
{
    return static_cast<int>(std::min<std::uint32_t>(totalSize, kFrameBufferBytes));
}

bool ModuleLink::placeImageDataLocked(const unsigned char* report, int reportCount, long imageBytes)
{
    const std::int32_t length = readI32(report + kLengthOffset);
    const std::int32_t sequence = readI32(report + kImageSequenceOffset);
    if (!imageReportFits(length, sequence, reportCount, imageBytes, m_profile.layout))
        return false;
    std::memcpy(m_frameBuffer.get() + imagePlacementOffset(sequence, m_profile.layout), report + kImageDataOffset,
                static_cast<size_t>(length - kImageMinLength));
    return true;
}

void ModuleLink::fillFrameBuffer(unsigned char value)
{
    QMutexLocker lock(&m_imageMutex);
    fillFrameBufferLocked(value);
}

void ModuleLink::fillFrameBufferLocked(unsigned char value)
{
    std::memset(m_frameBuffer.get(), value, kFrameBufferBytes);
}

bool ModuleLink::handleLiveImageLocked(const unsigned char* report)
{
    if (!placeImageDataLocked(report, m_profile.liveReports, kLiveFrameBytes))
        return false;
    m_liveTotalSize = readU32(report + kImageTotalSizeOffset);
    ++m_liveReportCount;
    return true;
}

void ModuleLink::handleLiveFrameEnd()
{
    std::uint32_t size = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        // Without data since the last frame end the newer link emits no empty frame and writes no
        // register; the older one ends every frame.
        if (m_liveReportCount == 0 && !m_profile.emitEmptyLiveFrames)
            return;
        m_liveReportCount = 0;
        size = m_liveTotalSize;
    }
    flushRegisterQueue();
    emit sigNewFrame(m_frameBuffer.get(), signalledSize(size));
}

void ModuleLink::endStalledCapture()
{
    int failedKind = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        if (!m_capture.stalled(CaptureRuns::Clock::now()))
            return;
        m_capture.fail();
        failedKind = m_capture.kind();
    }
    emit sigACCaptureFailed(failedKind);
}

void ModuleLink::initImageSeqData()
{
    QMutexLocker lock(&m_imageMutex);
    m_capture.clear();
}

void ModuleLink::startRequestMissedSeqRun()
{
    {
        QMutexLocker lock(&m_imageMutex);
        m_capture.setRunIndex(0);
    }
    requestMissedSeqRun();
}

void ModuleLink::requestMissedSeqRun()
{
    tRun run;
    int kind = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        if (!m_capture.runPending())
            return;
        run = m_capture.currentRun();
        kind = m_capture.kind();
    }
    // Sent without the lock: the older module's doubled write sleeps 10 ms between its copies.
    send_ac_sendimg_part(kind, run.first, run.last);
}

void ModuleLink::abandonCapture()
{
    QMutexLocker lock(&m_imageMutex);
    if (m_capture.state() == CaptureRuns::State::Running)
        m_capture.fail();
}

QVector<ModuleLink::tRun> ModuleLink::missedRuns() const
{
    QMutexLocker lock(&m_imageMutex);
    return m_capture.runs();
}

int ModuleLink::runIndex() const
{
    QMutexLocker lock(&m_imageMutex);
    return m_capture.runIndex();
}

void ModuleLink::send_ac_sendimg_part(int kind, int first, int last)
{
    unsigned char payload[12];
    writeI32(payload, kind);
    writeI32(payload + 4, first);
    writeI32(payload + 8, last);
    SendCommand(payload, CMD_AC_SENDIMG_PART, sizeof payload);
}

// ---------------------------------------------------------------------------------------------
// Camera registers

void ModuleLink::queueRegisterWrites(const QVector<iic_packet>& writes)
{
    m_registers.replace(writes);
}

void ModuleLink::flushRegisterQueue()
{
    m_registers.flush([this](const iic_packet& write) { camera_iic_write(write.address, write.value); },
                      m_profile.registerWriteGapMs);
}

void ModuleLink::camera_iic_write(unsigned short reg, unsigned char value)
{
    SendIICCommand(false, reg, &value);
}

void ModuleLink::SendIICCommand(bool read, unsigned short reg, unsigned char* value)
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

unsigned char ModuleLink::camera_iic_read(unsigned short)
{
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Senders

int ModuleLink::writeCopies(const std::function<int()>& writeOnce)
{
    int result = -1;
    for (int copy = 0; copy < m_profile.writesPerReport; ++copy) {
        // A plain sleep, not a nested event loop: the module answers the first copy, and a slot
        // run for that answer inside the gap (the next command, a wait, a message box) would hold
        // the copy back for as long as it takes, until the module takes it for a new command.
        if (copy > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kReportCopyGapMs));
        result = writeOnce();
    }
    return result;
}

int ModuleLink::hid_SendPacket(t3hid::hid_device* device, char* buffer, long length)
{
    if (device == nullptr || buffer == nullptr || length <= 0)
        return -1;
    return writeCopies([&] {
        return t3hid::hid_write(device, reinterpret_cast<const unsigned char*>(buffer), static_cast<size_t>(length));
    });
}

int ModuleLink::writeCommandReport(const unsigned char* report)
{
    QMutexLocker lock(&m_handleMutex);
    if (m_cmdHandle == nullptr)
        return -1;
    const int written = t3hid::hid_write(m_cmdHandle, report, kWriteSize);
    // As a read, a write to a removed node fails: under the lock, so that it cannot mark a
    // connection opened meanwhile.
    if (written < 0)
        m_moduleLost = true;
    return written;
}

void ModuleLink::SendCommand(unsigned char* payload, unsigned long code, long length)
{
    unsigned char report[kWriteSize];
    if (!buildCommandReport(static_cast<std::uint32_t>(code), payload, length, report))
        return;
    if (!commandInterfaceOpen())
        return;
    // Each copy is written under the handle lock and the lock is let go between copies: the
    // interface may close meanwhile (the copy is then dropped).
    writeCopies([&] { return writeCommandReport(report); });
}

void ModuleLink::request_tracking(bool start)
{
    SendCommand(nullptr, start ? CMD_START_TRACKING : CMD_STOP_TRACKING, 0);
}

void ModuleLink::request_sendversion()
{
    SendCommand(nullptr, CMD_SENDVERSION, 0);
}

void ModuleLink::request_sendoption()
{
    SendCommand(nullptr, CMD_SEND_OPTION, 0);
}

void ModuleLink::request_get_eeprom()
{
    SendCommand(nullptr, CMD_GET_EEPROM, 0);
}

void ModuleLink::send_ac_result_generate()
{
    SendCommand(nullptr, CMD_AC_RESULT_GENERATE, 0);
}

void ModuleLink::send_mc_start()
{
    SendCommand(nullptr, CMD_MC_START, 0);
}

void ModuleLink::send_mc_end()
{
    SendCommand(nullptr, CMD_MC_END, 0);
}

void ModuleLink::send_mc_cancel()
{
    SendCommand(nullptr, CMD_MC_CANCEL, 0);
}

void ModuleLink::send_mc_pattern_start(int index)
{
    sendInt(*this, CMD_MC_PATTERN_START, index);
}

void ModuleLink::send_mc_get_input_point()
{
    SendCommand(nullptr, CMD_MC_GET_INPUT_POINT, 0);
}

void ModuleLink::request_set_fix_coord_ratio(int mode, double ratio)
{
    unsigned char payload[12];
    writeI32(payload, mode);
    writeF64(payload + 4, ratio);  // unaligned, right after the mode
    SendCommand(payload, CMD_SET_FIX_COORD_RATIO, sizeof payload);
}

void ModuleLink::request_send_coord(int first, int x, int y)
{
    unsigned char payload[12];
    writeI32(payload, first);
    writeI32(payload + 4, x);
    writeI32(payload + 8, y);
    SendCommand(payload, CMD_SEND_COORD, sizeof payload);
}

void ModuleLink::request_setup_alive()
{
    SendCommand(nullptr, CMD_SETUP_ALIVE, 0);
}

void ModuleLink::request_set_bin(int mode)
{
    sendInt(*this, CMD_SET_MONO_BIN, mode);
}

void ModuleLink::request_set_finger_touch_mode(int mode)
{
    sendInt(*this, CMD_SET_FINGER_TOUCH_MODE, mode);
}

void ModuleLink::request_set_image_reverse(int value)
{
    sendInt(*this, CMD_SET_IMAGE_REVERSE, value);
}
