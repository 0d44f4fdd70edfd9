#pragma once

#include "T3SetupCtrl/link/CaptureRuns.h"
#include "T3SetupCtrl/link/HidApi.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/RegisterQueue.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// How one module generation's link differs in what both links share.
struct LinkProfile {
    unsigned short productId = ModuleProtocol::kProductId;
    ModuleProtocol::ImageLayout layout = ModuleProtocol::ImageLayout::Blocked;
    int captureReports = ModuleProtocol::kCaptureReports;  // received flags of a capture
    int liveReports = ModuleProtocol::kLiveReports;        // reports of a live frame
    int writesPerReport = 1;     // copies of every command report, kReportCopyGapMs apart
    int stopPolls = 100;         // 100 ms polls of DeleteThread
    QVector<std::uint32_t> openingCommands;  // sent 200 ms apart once the receive task runs
    bool emitEmptyLiveFrames = false;  // a frame end with no data since the last one still emits
    bool drainPlacesImages = true;     // the live-view drain places the frame's data
    int registerWriteGapMs = 100;      // pause after each camera register write of a flush
};

// What both module links share: HID access, opening the module's two interfaces by usage page,
// the receive task that turns every input report into a signal, the live frames, the capture
// bookkeeping and the camera register queue, and every sender whose report is the same for both
// modules. Each generation's CamDevCtrl derives from it with its own dispatch of the codes that
// differ, its capture requests and its own payloads.
//
// Commands are fire-and-forget: each sender writes its report on the command interface (once, or
// twice for the older module), returns nothing, may be called from any thread and drops the
// command silently while the command interface is closed. Signals are emitted on the receive
// task. Pointer arguments point into buffers of this object (frame buffer, point index) that the
// next report of the same kind overwrites, so a receiver copies what it keeps at once. The size
// of the frame signals is the module's total-size field, bounded by the frame buffer.
class ModuleLink : public QObject {
    Q_OBJECT
public:
    using tRun = CaptureRun;

    // What the live-view drain does with one report after a stop request.
    enum class DrainResult {
        Dropped,       // anything but live-frame data or its end
        ImagePlaced,   // DAT_IMAGE placed in the frame buffer
        ImageSkipped,  // DAT_IMAGE read but not placed (the older link): the drain goes on
        FrameEnd,      // DAT_IMGEND: the drain ends, without the frame-end handling
    };

    // Longest wait for the answer to a register read, in ms: the module answers within one
    // report time, so two seconds only guard against a module that never answers.
    static constexpr int kRegisterReadLimitMs = 2000;
    static constexpr int kCaptureRetryRounds = CaptureRuns::kRetryRounds;
    static constexpr int kCaptureStallMs = CaptureRuns::kStallMs;
    // Gap between two copies of a report, in ms, when the module takes every report twice.
    static constexpr int kReportCopyGapMs = 10;

    ~ModuleLink() override;

    // 1 while no live view runs; the controller clears it when the live view starts and sets it
    // when it stops. One per process, as there is one module link; 1 again with each new link.
    inline static std::atomic<unsigned char> stopSendFrame{1};

    // True when the module lists at least two of its vendor interfaces (usage page 0xFF00 or
    // 0xFF01) under this link's product id. The argument is not used. Any thread.
    bool GetNumCamera(bool unused);
    // (Re)opens both interfaces, starts the receive task and sends the opening commands 200 ms
    // apart; a running task is stopped (and waited for) before the old handles close. False
    // (nothing sent) when either interface cannot be opened; a handle that did open stays until
    // the next opening or destruction. Connection-watch task.
    bool readDevHandle();
    // Chooses the interface of the next receive task: true the live interface. Any thread.
    void SetThreadAVMode(bool av);
    // Starts the receive task on Qt's global pool; a task still running (one that outlasted
    // DeleteThread) is stopped and waited for first, in nested event loops, so that one task at
    // most reads. Returns true. GUI thread or watch task.
    bool CreateRecvPacketThread();
    // Asks the receive task to end and polls it every 100 ms, as often as the profile says (10 s
    // newer, 3 s older); returns once it has ended or the polls are spent, leaving a task that
    // still runs. The handles stay open. GUI thread or watch task.
    void DeleteThread();
    eDeviceType deviceType() const { return m_deviceType; }
    // Emits sigACNextStep. Any thread.
    void ACProc();

    // Senders that both modules take alike (codes and payloads: ModuleProtocol.h).
    void SendCommand(unsigned char* payload, unsigned long code, long length);
    // Writes length bytes to device, as many times as the profile says, kReportCopyGapMs apart
    // (the calling thread sleeps; no events are delivered); returns the result of the last
    // write, -1 for a null device.
    int hid_SendPacket(t3hid::hid_device* device, char* buffer, long length);
    void request_tracking(bool start);
    void request_sendversion();
    void request_sendoption();
    void request_get_eeprom();
    void send_ac_result_generate();
    void send_mc_start();
    void send_mc_end();
    void send_mc_cancel();
    void send_mc_pattern_start(int index);
    void send_mc_get_input_point();
    void request_set_fix_coord_ratio(int mode, double ratio);
    void request_send_coord(int first, int x, int y);
    void request_setup_alive();
    void request_set_bin(int mode);
    void request_set_finger_touch_mode(int mode);
    void request_set_image_reverse(int value);
    // Re-requests the inclusive run first..last of capture reports. Any thread.
    void send_ac_sendimg_part(int kind, int first, int last);
    // Clears the received flags and the missed runs. Any thread.
    void initImageSeqData();
    // Requests the first missed run; the run index goes to 0. Any thread.
    void startRequestMissedSeqRun();
    // Requests the missed run at the run index; nothing when there is none. Any thread.
    void requestMissedSeqRun();
    // The run that asked for the capture in progress has ended: nothing more is requested for it,
    // and its late reports are dropped until the next request. Nothing is emitted. Any thread.
    void abandonCapture();
    // Sends CMD_IIC_WR(reg, value) at once. Any thread.
    void camera_iic_write(unsigned short reg, unsigned char value);
    // read: sends CMD_IIC_RD and waits (20 ms steps, at most kRegisterReadLimitMs) for the
    // module's answer; the value is not stored. Else sends CMD_IIC_WR. A null value sends 0.
    // Any thread but the receive task.
    void SendIICCommand(bool read, unsigned short reg, unsigned char* value);
    // Returns 0 and sends nothing.
    unsigned char camera_iic_read(unsigned short reg);

    // One input report of the command or live interface, as the receive task hands it on:
    // report holds length bytes (the read result). Reports shorter than the header or than
    // their length field says, and image reports that do not fit the image, are dropped.
    // The receive task, or a test or fuzz driver while no receive task runs.
    void dispatchReport(const unsigned char* report, int length);
    DrainResult drainReport(const unsigned char* report, int length);

    // Read access for tests and the controller.
    const unsigned char* frameBuffer() const { return m_frameBuffer.get(); }
    QVector<tRun> missedRuns() const;
    int runIndex() const;
    // True until the receive task has made its last access to this object; false is ordered
    // after everything the task wrote. Any thread.
    bool isReceiveTaskRunning() const;
    // True once a read or a write on the open interfaces has failed: the module was unplugged,
    // and its handles stay dead even when it is plugged in again. The receive task ends at such a
    // read. False again from the next opening on. Any thread.
    bool moduleLost() const { return m_moduleLost; }

signals:
    void sigSetFWVersion(QString sVersion);
    void sigNewFrame(unsigned char* buf, int size);
    void sigACNewFrame(unsigned char* buf, int size);
    void sigACNextStep();
    // The same report as the sigACNextStep just before it, by its code (RES_AC_BLACK_END and the
    // other answers of an auto-calibration step), so that a controller can tell which step it ends.
    void sigACStepAnswer(quint32 code);
    void sigMCDone();
    // RES_MC_PATTERN_END: (the mark index, 4); the newer DAT_MC_INPUT_POINT: (25 f32 pairs, 200).
    void sigMCNextStep(int* buf, int len);
    void sigSetCalibResult(int result);
    // The capture of image kind `kind` ended without its image (kCaptureRetryRounds fruitless
    // rounds, or kCaptureStallMs without progress while a receive task runs): emitted once on the
    // receive task instead of sigACNewFrame; its late reports are dropped until the next request.
    void sigACCaptureFailed(int kind);

protected:
    // Initialises HID access and allocates the frame buffer. GUI thread.
    explicit ModuleLink(LinkProfile profile, QObject* parent);
    // The shutdown every link's destructor begins with: stops the receive task (waiting for it to
    // end even beyond the polls, as it reads this object), lets the module resume tracking,
    // closes both interfaces and ends HID access; about a second in nested event loops.
    void shutDown();

    // The generation's own handling of a complete (padded) report with this code; false for a
    // code that both links handle alike. Receive task.
    virtual bool dispatchOwnReport(std::uint32_t code, const unsigned char* report) = 0;

    // Image side, for the generations' capture requests and handlers. The *Locked functions and
    // m_capture expect m_imageMutex held.
    bool placeImageDataLocked(const unsigned char* report, int reportCount, long imageBytes);
    // Fills the whole frame buffer (a new capture, or a live frame's fill bytes).
    void fillFrameBuffer(unsigned char value);
    void fillFrameBufferLocked(unsigned char value);
    // The frame buffer as the frame signals hand it out.
    unsigned char* frameBufferForSignal() { return m_frameBuffer.get(); }
    // Queues register writes for the end of the next live frame, replacing any batch not yet sent.
    void queueRegisterWrites(const QVector<iic_packet>& writes);
    // The total-size field as handed to the frame signals, bounded by the frame buffer.
    static int signalledSize(std::uint32_t totalSize);
    // An answer of an auto-calibration step: sigACNextStep, then sigACStepAnswer with its code.
    void emitACStepAnswer(std::uint32_t code);

    eDeviceType m_deviceType = DEVICE_NONE;
    const LinkProfile m_profile;

    // m_imageMutex guards the frame buffer writes, m_capture and the live-frame counters: a new
    // capture is requested on the GUI thread while the receive task may still be placing the
    // previous capture's reports.
    mutable QMutex m_imageMutex;
    CaptureRuns m_capture;

private:
    // The receive task, and its drain of the live frame in flight after a stop in AV mode; each
    // ends at a failed read.
    void receiveLoop();
    void drainLiveFrame(t3hid::hid_device* handle, unsigned char* buffer);
    // One report read into buffer (zeroed first); a failed read marks the module lost. The read's
    // result.
    int readReport(t3hid::hid_device* handle, unsigned char* buffer, int milliseconds);
    // Polls the receive task every 100 ms, at most `polls` times (-1: until it has ended), in
    // nested event loops; true once it has ended.
    bool waitForReceiveTask(int polls);
    void closeHandles();
    bool commandInterfaceOpen() const;
    // One write of the command report through the current command handle; -1 while closed.
    int writeCommandReport(const unsigned char* report);
    // The copies of one report, each by writeOnce, kReportCopyGapMs apart; the last result.
    int writeCopies(const std::function<int()>& writeOnce);
    void dispatchSharedReport(std::uint32_t code, const unsigned char* report);
    bool handleLiveImageLocked(const unsigned char* report);
    void handleLiveFrameEnd();
    // Gives up a running capture that has made no progress for kCaptureStallMs.
    void endStalledCapture();
    void flushRegisterQueue();

    std::uint32_t m_liveTotalSize = 0;  // of the last DAT_IMAGE report; under m_imageMutex
    int m_liveReportCount = 0;          // DAT_IMAGE reports since the last frame end; the same
    std::unique_ptr<unsigned char[]> m_frameBuffer;

    // m_handleMutex guards the two handle pointers and the lifetime of what they point to:
    // each write is made under it, opening and closing replace them under it. It is never held
    // across a wait. The receive task reads without it; handles are closed only after it ended.
    mutable QMutex m_handleMutex;
    t3hid::hid_device* m_cmdHandle = nullptr;   // usage page 0xFF00
    t3hid::hid_device* m_liveHandle = nullptr;  // usage page 0xFF01

    // Set by the receive task or a writer, cleared by an opening under m_handleMutex.
    std::atomic<bool> m_moduleLost{false};
    std::atomic<bool> m_stopFlag{false};
    std::atomic<bool> m_avMode{false};
    std::atomic<bool> m_registerReadFlag{false};

    // The receive task's future. A QFutureWatcher would be a QObject living on the GUI thread,
    // but the task is also started and stopped from the connection-watch task, so the future is
    // kept bare and polled. m_receiveMutex guards m_receiveFuture and makes starting one step.
    // m_receiveTaskRunning is true from the start until the task's last access to this object,
    // a release store of the task's own: QFuture reads its state relaxed, which orders nothing.
    mutable QMutex m_receiveMutex;
    QFuture<void> m_receiveFuture;
    std::atomic<bool> m_receiveTaskRunning{false};
    bool m_shutDown = false;

    // The mark index handed out by sigMCNextStep; overwritten by the next RES_MC_PATTERN_END.
    int m_pointIndex = 0;

    RegisterQueue m_registers;
};
