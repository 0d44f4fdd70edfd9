#pragma once

#include "T3SetupCtrl/control/AutoStepEvent.h"
#include "T3SetupCtrl/control/CalibrationRun.h"
#include "T3SetupCtrl/control/CalibrationStep.h"
#include "T3SetupCtrl/control/ConnectionWatch.h"
#include "T3SetupCtrl/control/TouchCheck.h"
#include "T3SetupCtrl/engine/CalibResultBlock.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <optional>

class CalibDlg;
class CamDevCtrl;
class LanguageData;
class QTimer;

// The calibration controller of the newer program. It owns the module link and the calibration
// window and stands between them and the owner window: it watches the module's connection,
// keeps the firmware number, the option bytes and the previous point-offset record the module
// reports, relays the live view, and runs the calibration sequences.
//
// Every slot and public operation runs on the GUI thread; the connection watch runs on a task of
// Qt's global pool, opens and releases the module from there and emits sigChangeUIState there
// (receivers get it queued). Signals carrying module answers are emitted on the GUI thread.
class T3MainCtrl : public QObject {
    Q_OBJECT
public:
    // Builds the link (HID access, no module opened yet), the calibration window and the working
    // images; does not start the watch. languageData is not owned and outlives the controller.
    T3MainCtrl(QObject* parent, LanguageData* languageData);
    // Stops the watch and blocks until it has returned (at most one 1 s wait plus the pass in
    // progress), then deletes the link, which lets the module track again and closes it, and
    // the calibration window if the owner has not deleted it already.
    ~T3MainCtrl() override;

    // Starts the connection watch; returns true. Once, after the single-instance test.
    bool CreateCheckCamConnectThread();
    // Stops the connection watch and blocks until it has returned.
    void DeleteThread();
    // Whether the module is present (CamDevCtrl::GetNumCamera; the argument is not used).
    bool getCameraNum(bool notConnected);

    // Starts the live view: the receive task reads the live interface and one frame is asked
    // for; each relayed frame (sigUpdateAlignImage) asks for the next. Waits in nested event
    // loops (the task switch, 200 ms after the image-orientation command).
    void StartSendFrame();
    // Ends the live view: no further frame is asked for; the receive task drains the frame in
    // flight (up to about 2 s in nested event loops) and goes back to the command interface.
    void StopSendFrame();

    // Queues one camera register write for the end of the next live frame.
    void CamParamSend(int addr, int value);
    // Queues the gain register writes of a brightness step for the end of the next live frame;
    // the exposure is not used by the newer module. Waits while the previous batch is sent.
    void CamParamSendWait(unsigned short gain, unsigned int exposure);
    // CMD_SET_MONO_BIN with the live view's binning mode 0 to 2.
    void SetSendFrameBin(int mode);
    // CMD_SET_FINGER_TOUCH_MODE: 0 pen, 1 finger.
    void SetFingerMode(int mode);

    // Calibration starts; each does nothing while the firmware is not recognised. An auto or
    // tuning start hides the Dock and menu bar, shows the black calibration window and returns
    // after the first exposure was asked for (about 200 ms, in nested event loops); the run goes
    // on in the slots below and ends with the window hidden and, on failure, a message box.
    void StartAutoCalibration();
    void StartSemiAutoCalibration();
    // Shows the 16 manual marks one after another and walks the module through the user's pen
    // presses; the waits between the opening commands (400 ms) are nested event loops.
    void StartManualCalibration();
    // Ends the run in progress at once, the one way every run ends: idle, window hidden, Dock
    // and menu bar restored, its capture and the touch check's time-out stopped. Nothing is sent;
    // code of the run that resumes after a nested wait sends nothing more.
    void StopAutoCalibration();

    // States of the calibration sequences (calibrationStep()).
    enum Step : int {
        kIdle = 0,
        kManualMarks = 3,    // marks being pressed one after another
        kManualPoints = 4,   // the module's points asked for
        kBlackExposure = 6,  // black shown, waiting for the end of its exposure
        kBlackCapture = 7,   // black capture requested
        kWhiteExposure = 8,
        kWhiteCapture = 9,
        kPatternExposure = 10,
        kPatternCapture = 11,  // then the recognition and the fit
        kParametersSent = 15,  // waiting for the module's answer to the calibration
        kTouchCheck = 16,
    };

    // The map that pairs the module's manual points with the marks in row order
    // (SortPointMaps.h): the tuning stage's when semiAuto, else that of MAX_CORNERS_WIDE_MC's
    // grid; null when that count is neither 16 nor 25, or ceiling or rear is not 0 or 1.
    const int* GetMCSortPointMap(bool semiAuto, int ceiling, int rear) const;

    // What the module has reported, for the owner and the tests. GUI thread.
    eDeviceType currentDeviceType() const { return deviceType; }
    int firmwareNumber() const { return nFwVersion; }
    const CalibResultBlock& previousPointOffsets() const { return prevTweak; }
    bool isConnected() const { return connected; }
    int calibrationStep() const { return step.value(); }
    // A copy of the working image of a capture kind (101 black, 102 white, 103 pattern) as last
    // stored; 1280 x 720 CV_8UC1. An empty image for any other kind.
    cv::Mat capture(int kind) const;
    // The module link; owned by the controller.
    CamDevCtrl* moduleLink() const { return camDevCtrl; }

    // The calibration window; owned. The owner writes its mounting and lens fields, and may
    // delete it first at shutdown and null this pointer, which the destructor then leaves alone.
    CalibDlg* calibDlg = nullptr;

signals:
    void sigSetFWVersion(QString sVersion);
    void sigSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger, unsigned char lens);
    // One live frame, 640 x 360 RGB888, referring to the converter's buffer (see LiveFrameRelay.h):
    // a receiver turns it into a pixmap before returning.
    void sigUpdateAlignImage(QImage sImage);
    // The module was opened (true, once per connection) or is absent or its connection lost
    // (false, on every pass of the watch while it is); a run under way has ended by the time a
    // receiver gets false. Emitted on the watch task.
    void sigChangeUIState(bool bEnable);
    void sigCaliDlgWorkingDone(bool bDone);  // never emitted

public slots:
    // The module's firmware text "major.minor": "50." and "51." are known (device type 1);
    // "51." also sets the firmware number from its last two digits (10 or more, else 0).
    void slotSetFWVersion(QString sVersion);
    // Passes the four option bytes on unchanged.
    void slotSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger, unsigned char lens);
    // Copies the previous point-offset record out of the 400-byte EEPROM block at once (the
    // link reuses the buffer); a count outside 0 to 25 is clamped. A null block is ignored.
    void slotSetPrevTweak(unsigned char* pEEPROM);
    // Relays one live frame (see StartSendFrame); a frame of any size other than 230,400 bytes
    // is dropped and no further frame is asked for.
    void slotNewFrameReceived(unsigned char* buf, int size);
    // A complete calibration capture: 921,600 bytes (one per pixel) or 1,843,200 (two per pixel,
    // the first kept) are stored as the kind last requested, then the sequence advances; any
    // other size is dropped and the run waits on.
    void slotNewACImageReceived(unsigned char* buf, int size);
    // The link gave up the capture of image kind `kind`: a run waiting for it ends as a rejected
    // fit does, with the failure box (M14) and nothing sent.
    void slotACCaptureFailed(int kind);
    void slotInitDone();
    // One event of the auto sequence: a module answer (exposure end, calibration answer), a
    // complete capture or a measured test touch. Only the event the current step waits for moves
    // it on, once; any other is ignored. May run the recognition and the fit, blocking the GUI
    // thread for seconds.
    void slotACNextStep(AutoStepEvent event);
    void slotMCNextStep(int* buf, int len);
    void slotMCNextStepPointer();
    void slotMCPrevStepPointer();
    void slotMCDone();
    // Shows the calibration-failed box (M14) when result is 0; nothing otherwise.
    void slotSetCalibResult(int result);
    // The user abandoned the calibration (Escape or Cancel): any run ends at once, the window is
    // hidden, and the module is told to stop tracking.
    void slotCaliDlgWorkingDone(bool bDone);
    void OnTimer();
    // A released touch in global screen pixels, while the touch check waited for one.
    void slotTouchEvent(int x, int y);
    // The current test touch did not come in time: no ratio correction, and the run ends.
    void OnTimerTouchEvent();

private:
    // Wait after the image-orientation command in ms, before the module is asked for an image
    // or a calibration step, so that the next image comes with the new orientation.
    static constexpr int kImageReverseSettleMs = 200;

    // One pass of the connection watch; on the watch task.
    void CheckCamConnectPass();

    // The event each step of the sequences waits for.
    static std::optional<AutoStepEvent> awaitedEvent(int step);
    // A run begins: any run in progress ends first, and the next one is told apart from it.
    void beginRun();

    // The auto sequence.
    void startAutoStage(bool tuning);
    // Shows the next screen, then asks for the capture of the screen just exposed; false (nothing
    // asked for) when the run ended while the screen changed.
    bool requestCapture(eCALB_DLG_MODE nextScreen, int kind);
    // The working image of a capture kind; null for any other kind.
    cv::Mat* captureOfKind(int kind);
    // Milliseconds since the last capture was requested.
    int msSinceCaptureRequest() const;
    // Recognition and fit on the three captures; the run goes on in step 15 or 3, or ends.
    void runAutoFit();
    void RequestTouchEvent();
    void releaseTouchTimer();
    void FixCoord();
    void EndAutoCalibation();

    // The manual stage (T3MainCtrlManual.cpp).
    // Starts the manual stage of a tuning run over the 20 auto marks, after its accepted tuning
    // fit: the auto stage ends (window hidden, Dock and menu bar restored, and so they stay).
    void startSemiAutoManualStage();
    // With the window set up on mark 0: shows it, enters step 3, opens the module's manual stage
    // and asks for mark 0; stops where the run ends during a wait.
    void startModuleManualStage();
    // Step 4: fits the module's point list (len 200 bytes) and sends the parameters; any other
    // length is ignored.
    void takeManualPoints(const int* buf, int len);

    ConnectionWatch connectionWatch;  // checkThreadStop and checkThreadWatcher live here
    int acImageId = 0;                // capture kind last requested: 101, 102, 103
    QTimer* timer = nullptr;          // 3000 ms, repeating; child
    CamDevCtrl* camDevCtrl = nullptr;
    LanguageData* languageData = nullptr;
    // Read and written by the watch task and the GUI thread.
    std::atomic<bool> connected{false};
    // Calibration state: 0 idle, 3-4 manual, 6-11 auto, 15-16 end and touch check.
    CalibrationStep step{awaitedEvent};
    CalibrationRun calibrationRun;
    bool semiAuto = false;
    bool semiAutoFellBack = false;
    // Read and written by the watch task and the GUI thread.
    std::atomic<eDeviceType> deviceType{DEVICE_NONE};
    int nFwVersion = 10;  // firmware number used for lens 3
    // 1280 x 720 CV_8UC1: the three calibration captures and the normalised pattern.
    cv::Mat imgBlack;
    cv::Mat imgWhite;
    cv::Mat imgPattern;
    QDateTime stepStart;  // when the last black or white capture was requested
    cv::Mat imgResult;
    int camWriteMode = 0;  // 0: register writes wait for the next frame end; never changed
    CalibResultBlock prevTweak{};
    QPoint touchTarget[2];  // touch-check targets in the module's 4800 x 3000 space
    int touchIndex = 0;
    QPoint touchPoint[2];          // measured touch positions, screen pixels
    QTimer* touchTimer = nullptr;  // single-shot time-out of the current target; child
};
