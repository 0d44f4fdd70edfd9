#pragma once

#include "T3SetupCtrl/link/ModuleLink.h"

// The host's link to the newer module, on what both links share (ModuleLink): its opening asks
// for the EEPROM record too, its captures come block by block with missing runs re-requested per
// block, and its own payloads (black level by lens and firmware, exposure times, the 370-byte
// calibration) and answers (four option bytes, the EEPROM record, the manual points).
//
// Signals are emitted on the receive task; pointer arguments point into buffers of this object
// that the next report of the same kind overwrites, so a receiver copies what it keeps at once.
class CamDevCtrl : public ModuleLink {
    Q_OBJECT
public:
    // Initialises HID access and allocates the frame buffer. GUI thread.
    explicit CamDevCtrl(QObject* parent = nullptr);
    // Stops the receive task (waiting for it to end even beyond the 10 s of polls, as it reads
    // this object), lets the module resume tracking, closes both interfaces and ends HID access;
    // waits about a second, or as long as the task still runs, in nested event loops. GUI thread.
    ~CamDevCtrl() override;

    // Stores the device type and sets MAX_CORNERS_WIDE_AC / _MC for the lens. GUI thread.
    void SetDeviceType(eDeviceType type, eLens lens);

    // Senders of the newer module's own payloads (layout: ModuleProtocol.h).
    void send_ac_black_start(eLens lens, int fw);
    void send_ac_white_start(int milliseconds);
    void send_ac_pattern_start(int milliseconds);
    void send_set_calib_parameter(double* params, int ceiling, int rear, int width, int height, eLens lens,
                                  int environment, bool withOffsets, int count, float* offsets, bool withTracking,
                                  int yThreshold1, int yThreshold2, int fw);

    // Image side.
    // Fills the whole frame buffer with 0xFF (lost reports stay visible) and asks for one live
    // frame. GUI thread.
    void request_sendframe();
    // Requests capture block `block` of image kind `kind`; block 0 first clears the received
    // flags, the missed runs and the frame buffer. The capture then ends with sigACNewFrame or
    // sigACCaptureFailed. GUI thread for block 0, else the receive task.
    void send_ac_sendimg(int kind, int block);
    // Rebuilds the missed runs over the sequence numbers from..to-1 (clamped to the capture),
    // split at block ends. Any thread.
    void collectMissedImageSeq(int from, int to);
    int blockIndex() const;
    // Queues the brightness register writes for a camera gain, replacing any batch not yet sent;
    // they go out at the end of the next live frame. The exposure is not used. GUI thread; waits
    // while the receive task sends the previous batch.
    void CamParamSendWait(unsigned short gain, unsigned int exposure);
    // Queues one register write, replacing any batch not yet sent. GUI thread.
    void CamParamSendWait_Addr(unsigned short reg, unsigned char value);

signals:
    void sigSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger, unsigned char lens);
    void sigSetPrevTweak(unsigned char* pEEPROM);
    void sigInitDone();

protected:
    bool dispatchOwnReport(std::uint32_t code, const unsigned char* report) override;

private:
    // Capture reassembly block by block, with m_imageMutex held.
    void handleCaptureImage(const unsigned char* report);
    void handleCaptureBlockEnd();
    void handleCapturePart(const unsigned char* report);
    void handleCapturePartEnd();
    void sendImageBlockLocked(int kind, int block);
    void collectBlockLocked();
    void requestMissedSeqRunLocked();

    int m_blockIndex = ModuleProtocol::kCaptureBlocks;  // nothing requested yet; under m_imageMutex

    // Payload copies handed out by signals; each is overwritten by the next report of its kind.
    unsigned char m_eeprom[ModuleProtocol::kEepromSize] = {};
    alignas(float) unsigned char m_points[ModuleProtocol::kInputPointLength] = {};  // read as f32 pairs
};
