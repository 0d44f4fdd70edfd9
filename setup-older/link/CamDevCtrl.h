#pragma once

#include "T3SetupCtrl/engine/CvPoints.h"
#include "T3SetupCtrl/link/ModuleLink.h"

// Orlim3Setup's link to the older module, on what both links share (ModuleLink). Where it
// differs: every report is written twice, 10 ms apart; the opening asks for no EEPROM record;
// images are laid out linearly and a capture comes whole, its missing runs (at most 233 reports
// each) asked for again over the whole image; its own payloads (black start by resolution, empty
// white and pattern starts, the 110-byte calibration, the mark positions of the pattern-centre
// messages) and answers (three option bytes, the module's calibration results); every live-frame
// end emits a frame; brightness is a gain and an exposure; the receive task stops within 3 s.
//
// Signals are emitted on the receive task; pointer arguments point into buffers of this object
// that the next report of the same kind overwrites, so a receiver copies what it keeps at once.
class CamDevCtrl : public ModuleLink {
    Q_OBJECT
public:
    // Initialises HID access and allocates the frame buffer. GUI thread.
    explicit CamDevCtrl(QObject* parent = nullptr);
    // Stops the receive task (waiting for it to end, as it reads this object), lets the module
    // resume tracking, closes both interfaces and ends HID access; waits about a second, or as
    // long as the task still runs, in nested event loops. GUI thread.
    ~CamDevCtrl() override;

    // Stores the device type and sets MAX_CORNERS_WIDE_AC / _MC for it (type 1: 20 and 25,
    // type 2: 16 and 16, else 0 and 0). GUI thread.
    void SetDeviceType(eDeviceType type);

    // Senders of the older module's own payloads (layout: OlderProtocol.h).
    // CMD_AC_BLACK_START with the resolution (1 to 3), or without payload for any other.
    void send_ac_black_start(eResolution resolution);
    void send_ac_white_start();
    void send_ac_pattern_start();
    // The 110-byte CMD_SET_CALIB_PARAMETER; null params send zero parameters.
    void send_set_calib_parameter(double* params, int ceiling, int rear, int width, int height);
    // The screen positions of the MAX_CORNERS_WIDE_AC auto marks in mark order, with the window
    // size and the mounting. Nothing is sent for a null list or while there are no marks.
    void send_ac_pattern_center(Point2D32f* marks, int ceiling, int rear, int width, int height);
    // The same for the MAX_CORNERS_WIDE_MC manual marks, in the module's order
    // (OlderProtocol::manualMarkOrder of the device type). Nothing for another device type.
    void send_mc_pattern_center(Point2D32f* marks, int ceiling, int rear, int width, int height);

    // Image side.
    // Asks for one live frame; the buffer keeps what it held where reports do not arrive. GUI
    // thread.
    void request_sendframe();
    // Requests the whole image of kind 1 or 2: clears the received flags, the missed runs and the
    // frame buffer first. The capture then ends with sigACNewFrame or sigACCaptureFailed. GUI
    // thread.
    void send_ac_sendimg(int kind);
    // Rebuilds the missed runs over the whole capture, at most 233 reports each. Any thread.
    void collectMissedImageSeq();
    // Queues the five brightness register writes of a gain and an exposure, replacing any batch
    // not yet sent; they go out at the end of the next live frame. GUI thread; waits while the
    // receive task sends the previous batch.
    void CamParamSendWait(unsigned short gain, unsigned int exposure);

signals:
    void sigSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger);

protected:
    bool dispatchOwnReport(std::uint32_t code, const unsigned char* report) override;

private:
    // What a capture report leads to once the image lock is let go: each request is written
    // twice, 10 ms apart, so none is sent under the lock.
    struct CaptureStep {
        enum What { Nothing, RequestRun, Complete, Fail } what = Nothing;
        tRun run;
        int kind = 0;
        std::uint32_t size = 0;
    };
    // The capture handlers, each deciding under the image lock and acting after it.
    void handleCaptureImage(const unsigned char* report);
    void handleCaptureEnd();
    void handleCapturePart(const unsigned char* report);
    void handleCapturePartEnd();
    // With m_imageMutex held: the run at the run index is over; what follows.
    CaptureStep closeRunLocked();
    // With m_imageMutex held: the runs were collected; the image, or the first run to ask for.
    CaptureStep nextRoundLocked(bool roundEnded);
    void collectMissedImageSeqLocked();
    void act(const CaptureStep& step);

    void sendMarkPositions(std::uint32_t code, const Point2D32f* marks, const std::vector<int>& order, int ceiling,
                           int rear, int width, int height);

    // The sequence number of the last DAT_AC_IMAGE_PART of the run asked for since the last
    // DAT_AC_IMAGE_PART_END, or, while none of them came, of the last one outside it (a stray);
    // kNoPartSince before the first. The module answers requests in order, so an end belongs to
    // the answer whose reports came just before it: it closes the current run when they lie in
    // that run (its last report was lost; a stray among them changes nothing) or when none came
    // (the whole answer was lost), and is left alone when they lie elsewhere (the end of a run its
    // last report already closed, or of a second answer to one request, as when the module takes
    // the copy of a report late for a command of its own). Under m_imageMutex.
    static constexpr int kNoPartSince = -1;
    int m_lastPartSince = kNoPartSince;
};
