#pragma once

#include "T3SetupCtrl/link/HidApi.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <chrono>
#include <memory>

// The host's link to the newer module: opens its two HID interfaces, runs the receive task that
// turns every input report into a signal, reassembles live frames and calibration captures, and
// sends every command. Commands are fire-and-forget: each sender writes one report on the command
// interface, returns nothing, may be called from any thread and drops the command silently while
// the command interface is closed.
//
// Signals are emitted on the receive task. Pointer arguments point into buffers of this object
// (frame buffer, EEPROM copy, point list, point index) that the next report of the same kind
// overwrites, so a receiver copies what it keeps at once. The size of the frame signals is the
// module's total-size field, bounded by the frame buffer; receivers test it against the size
// they expect.
class CamDevCtrl : public QObject {
    Q_OBJECT
public:
    // A run of missing capture reports, both sequence numbers inclusive, within one block.
    struct tRun {
        int first = 0;
        int last = 0;
    };

    // Initialises HID access and allocates the frame buffer. GUI thread.
    explicit CamDevCtrl(QObject* parent = nullptr);
    // Stops the receive task (waiting for it to end even beyond the 10 s of polls, as it reads
    // this object), lets the module resume tracking, closes both interfaces and ends HID access;
    // waits about a second, or as long as the task still runs, in nested event loops. GUI thread.
    ~CamDevCtrl() override;

    // True when the module lists at least two of its vendor interfaces (usage page 0xFF00 or
    // 0xFF01). The argument is not used. Any thread.
    bool GetNumCamera(bool unused);
    // (Re)opens both interfaces, starts the receive task and sends the four opening commands
    // 200 ms apart; a running task is stopped (and waited for) before the old handles close.
    // False (nothing sent) when either interface cannot be opened; a handle that did open stays
    // until the next opening or destruction. Connection-watch task.
    bool readDevHandle();
    // Chooses the interface of the next receive task: true the live interface. Any thread.
    void SetThreadAVMode(bool av);
    // Starts the receive task on Qt's global pool; a task still running (one that outlasted
    // DeleteThread) is stopped and waited for first, in nested event loops, so that one task at
    // most reads. Returns true. GUI thread or watch task.
    bool CreateRecvPacketThread();
    // Asks the receive task to end and polls it every 100 ms; returns once it has ended or after
    // 10 s, leaving a task that still runs. The handles stay open. GUI thread or watch task.
    void DeleteThread();
    // Stores the device type and sets MAX_CORNERS_WIDE_AC / _MC for the lens. GUI thread.
    void SetDeviceType(eDeviceType type, eLens lens);
    eDeviceType deviceType() const { return m_deviceType; }
    // Emits sigACNextStep. Any thread.
    void ACProc();

    // Senders (code, payload layout: ModuleProtocol.h).
    void SendCommand(unsigned char* payload, unsigned long code, long length);
    // One hid_write of length bytes; returns its result, -1 for a null device.
    int hid_SendPacket(t3hid::hid_device* device, char* buffer, long length);
    void request_tracking(bool start);
    void request_sendversion();
    void request_sendoption();
    void request_get_eeprom();
    void send_ac_black_start(eLens lens, int fw);
    void send_ac_white_start(int milliseconds);
    void send_ac_pattern_start(int milliseconds);
    void send_ac_result_generate();
    void send_set_calib_parameter(double* params, int ceiling, int rear, int width, int height, eLens lens,
                                  int environment, bool withOffsets, int count, float* offsets, bool withTracking,
                                  int yThreshold1, int yThreshold2, int fw);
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

    // Image side.
    // Fills the whole frame buffer with 0xFF (lost reports stay visible) and asks for one live
    // frame. GUI thread.
    void request_sendframe();
    // Requests capture block `block` of image kind `kind`; block 0 first clears the received
    // flags, the missed runs and the frame buffer. The capture then ends with sigACNewFrame or
    // sigACCaptureFailed. GUI thread for block 0, else the receive task.
    void send_ac_sendimg(int kind, int block);
    // Re-requests the inclusive run first..last of capture reports. Any thread.
    void send_ac_sendimg_part(int kind, int first, int last);
    // Clears the received flags and the missed runs. Any thread.
    void initImageSeqData();
    // Rebuilds the missed runs over the sequence numbers from..to-1 (clamped to the capture),
    // split at block ends. Any thread.
    void collectMissedImageSeq(int from, int to);
    // Requests the first missed run. Any thread.
    void startRequestMissedSeqRun();
    // Requests the missed run at the run index; nothing when there is none. Any thread.
    void requestMissedSeqRun();
    // Queues the brightness register writes for a camera gain, replacing any batch not yet sent;
    // they go out at the end of the next live frame. The exposure is not used. GUI thread; waits
    // while the receive task sends the previous batch.
    void CamParamSendWait(unsigned short gain, unsigned int exposure);
    // Queues one register write, replacing any batch not yet sent. GUI thread.
    void CamParamSendWait_Addr(unsigned short reg, unsigned char value);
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
    // What the live-view drain does with one report after a stop request.
    enum class DrainResult {
        Dropped,       // anything but live-frame data or its end
        ImagePlaced,   // DAT_IMAGE placed in the frame buffer
        FrameEnd,      // DAT_IMGEND: the drain ends, without the frame-end handling
    };
    DrainResult drainReport(const unsigned char* report, int length);

    // Read access for tests and the controller.
    const unsigned char* frameBuffer() const { return m_frameBuffer.get(); }
    QVector<tRun> missedRuns() const;
    int runIndex() const;
    int blockIndex() const;
    // True until the receive task has made its last access to this object; false is ordered
    // after everything the task wrote. Any thread.
    bool isReceiveTaskRunning() const;

    // 1 while no live view runs; the controller clears it when the live view starts and sets it
    // when it stops. One per process, as there is one module link.
    inline static std::atomic<unsigned char> stopSendFrame{1};

    // Longest wait for the answer to a register read, in ms: the module answers within one
    // report time, so two seconds only guard against a module that never answers.
    static constexpr int kRegisterReadLimitMs = 2000;
    // Re-request rounds in a row that bring none of a block's missing reports before a capture is
    // given up: a fruitless round costs two report times; chance losses do not repeat 16 times.
    static constexpr int kCaptureRetryRounds = 16;
    // Time without progress (a new report, a block request) before a capture is given up, in ms:
    // six read time-outs, far beyond the module's answer to any request.
    static constexpr int kCaptureStallMs = 3000;

signals:
    void sigSetFWVersion(QString sVersion);
    void sigSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger, unsigned char lens);
    void sigSetPrevTweak(unsigned char* pEEPROM);
    void sigNewFrame(unsigned char* buf, int size);
    void sigACNewFrame(unsigned char* buf, int size);
    void sigACNextStep();
    void sigMCDone();
    // RES_MC_PATTERN_END: (the mark index, 4); DAT_MC_INPUT_POINT: (25 f32 x, y pairs, 200).
    void sigMCNextStep(int* buf, int len);
    void sigSetCalibResult(int result);
    void sigInitDone();
    // The capture of image kind `kind` ended without its image (kCaptureRetryRounds fruitless
    // rounds, or kCaptureStallMs without progress while a receive task runs): emitted once on the
    // receive task instead of sigACNewFrame; its late reports are dropped until the next block 0.
    void sigACCaptureFailed(int kind);

private:
    void receiveLoop();
    void drainLiveFrame(t3hid::hid_device* handle, unsigned char* buffer);
    // Polls the receive task every 100 ms, at most `polls` times (-1: until it has ended), in
    // nested event loops; true once it has ended.
    bool waitForReceiveTask(int polls);
    void closeHandles();

    // Image handling; the *Locked functions expect m_imageMutex held.
    bool placeImageData(const unsigned char* report, int reportCount, long imageBytes);
    bool handleLiveImage(const unsigned char* report);
    void handleLiveFrameEnd();
    void handleCaptureImage(const unsigned char* report);
    void handleCaptureBlockEnd();
    void handleCapturePart(const unsigned char* report);
    void handleCapturePartEnd();
    // Gives up a running capture that has made no progress for kCaptureStallMs.
    void endStalledCapture();
    // Sets a capture report's received flag; a new one counts as progress.
    void markReceivedLocked(int sequence);
    int missedReportCountLocked() const;
    void sendImageBlockLocked(int kind, int block);
    void clearCaptureStateLocked();
    void collectMissedImageSeqLocked(int from, int to);
    void requestMissedSeqRunLocked();
    bool runPendingLocked() const;
    // Sends the queued register writes if a batch is pending; receive task at a live-frame end.
    void flushRegisterQueue();

    eDeviceType m_deviceType = DEVICE_NONE;

    // Where a capture stands: Idle before the first request and once complete (a late closing
    // answer is signalled again, as the module sent it), Failed from sigACCaptureFailed to the
    // next request, when its reports are dropped.
    enum class CaptureState { Idle, Running, Failed };

    // Capture reassembly. m_imageMutex guards the frame buffer writes and every member below it
    // up to m_liveTotalSize: block 0 is requested on the GUI thread while the receive task may
    // still be placing the previous capture's reports.
    mutable QMutex m_imageMutex;
    QVector<bool> m_receivedSeq;          // one per capture report
    QVector<tRun> m_missedRuns;
    int m_runIndex = 0;
    int m_imageKind = 0;                  // 101, 102 or 103 of the capture in progress
    int m_blockIndex = ModuleProtocol::kCaptureBlocks;  // nothing requested yet
    CaptureState m_captureState = CaptureState::Idle;
    std::chrono::steady_clock::time_point m_captureProgressAt;  // last new report or block request
    int m_missingAtRoundStart = 0;        // reports of the block missing when the round began
    int m_fruitlessRounds = 0;            // rounds in a row that brought none of them
    std::uint32_t m_captureTotalSize = 0; // of the last DAT_AC_IMAGE ever received
    int m_liveReportCount = 0;            // DAT_IMAGE reports since the last frame end
    std::uint32_t m_liveTotalSize = 0;    // of the last DAT_IMAGE report
    std::unique_ptr<unsigned char[]> m_frameBuffer;

    // m_handleMutex guards the two handle pointers and the lifetime of what they point to:
    // senders write under it, opening and closing replace them under it. The receive task reads
    // without it; handles are closed only after it has ended.
    mutable QMutex m_handleMutex;
    t3hid::hid_device* m_cmdHandle = nullptr;   // usage page 0xFF00
    t3hid::hid_device* m_liveHandle = nullptr;  // usage page 0xFF01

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

    // Payload copies handed out by signals; each is overwritten by the next report of its kind.
    unsigned char m_eeprom[ModuleProtocol::kEepromSize] = {};
    alignas(float) unsigned char m_points[ModuleProtocol::kInputPointLength] = {};  // read as f32 pairs
    int m_pointIndex = 0;

    // m_registerMutex guards m_registerPending and m_registerQueue; the flush holds it for the
    // whole batch, its 100 ms waits included.
    QMutex m_registerMutex;
    bool m_registerPending = false;
    QVector<iic_packet> m_registerQueue;
};
