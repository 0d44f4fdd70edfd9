// The link's lifetime and connection: HID access, opening and closing both interfaces, starting
// and stopping the receive task, and the signals that several of its parts emit.
#include "T3SetupCtrl/link/ModuleLink.h"

#include "T3SetupCtrl/link/LongRunningTask.h"
#include "T3SetupCtrl/link/T2Utils.h"

#include <QMetaType>
#include <QMutexLocker>

using namespace ModuleProtocol;

namespace {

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
        m_receiveTaskRunning = true;
        // The task runs as long as the connection.
        m_receiveFuture = startLongRunningTask([this] {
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
