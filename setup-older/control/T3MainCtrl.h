#pragma once

#include "T3SetupCtrl/control/AutoStepEvent.h"
#include "T3SetupCtrl/control/CalibrationRun.h"
#include "T3SetupCtrl/control/CalibrationStep.h"
#include "T3SetupCtrl/control/ConnectionWatch.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <optional>

class CalibDlg;
class CamDevCtrl;
class LanguageData;
class QTimer;

// Orlim3Setup's calibration controller. It owns the older module link and the older calibration
// window and stands between them and the owner window: it watches the module's connection, keeps
// the device type and sub-type the firmware version gives, sends the module a keep-alive every
// 3 s, relays the live view, and runs the auto calibration (the module computes it from the mark
// positions, or the host recognises and fits the module's two images) and the manual calibration
// (the module calibrates itself from the mark positions).
//
// Every slot and public operation runs on the GUI thread; the connection watch runs on a task of
// Qt's global pool, opens and releases the module from there and emits sigChangeUIState there
// (receivers get it queued). Signals carrying module answers are emitted on the GUI thread.
class T3MainCtrl : public QObject {
    Q_OBJECT
public:
    // Builds the link (HID access, no module opened yet), the calibration window, the keep-alive
    // timer and the two image buffers; does not start the watch. languageData is not owned and
    // outlives the controller.
    T3MainCtrl(QObject* parent, LanguageData* languageData);
    // Stops the watch and blocks until it has returned (at most one 1 s wait plus the pass in
    // progress), deletes the link (which lets the module track again and closes it) and the
    // calibration window, and frees the image buffers last.
    ~T3MainCtrl() override;

    // Starts the connection watch; returns true. Once, by the owner after the single-instance
    // test; a watch that runs already is left as it is.
    bool CreateCheckCamConnectThread();
    // Asks the connection watch to stop; does not wait for it.
    void DeleteThread();
    // Whether the module is present (CamDevCtrl::GetNumCamera; the argument is not used).
    bool getCameraNum(bool notConnected);

    // Starts the live view: the receive task reads the live interface and one frame is asked
    // for; each relayed frame (sigUpdateAlignImage) asks for the next. Waits in nested event
    // loops while the receive task switches.
    void StartSendFrame();
    // Ends the live view: no further frame is asked for, and the receive task goes back to the
    // command interface (up to about 3 s in nested event loops).
    void StopSendFrame();

    // CMD_IIC_WR at once with the register and the low byte of value.
    void CamParamSend(int addr, int value);
    // Queues the gain and exposure register writes of a brightness step for the end of the next
    // live frame. Waits while the previous batch is sent.
    void CamParamSendWait(unsigned short gain, unsigned int exposure);
    // CMD_SET_MONO_BIN with the live view's binning mode 0 to 2.
    void SetSendFrameBin(int mode);
    // CMD_SET_FINGER_TOUCH_MODE: 0 pen, 1 finger.
    void SetFingerMode(int mode);

    // Calibration starts; each does nothing while the firmware is not recognised. The Dock and
    // menu bar are left as they are. An auto start shows the black window and asks the module
    // to expose it with the projected resolution; the run goes on in the slots below and ends
    // with the window hidden and, on failure, the failure box (M14).
    void StartAutoCalibration(eResolution res);
    // Shows the manual marks one after another and walks the module through the user's pen
    // presses; after the last mark the module is sent the marks' positions and calibrates itself.
    void StartManualCalibration();
    // Each ends the run in progress at once, the one way every run ends: idle, window hidden, its
    // capture stopped. Nothing is sent; code of the run that resumes after a nested wait sends
    // nothing more.
    void StopAutoCalibration();
    void StopManualCalibration();

    // True when the module computes the auto calibration itself from the mark positions; false
    // (the host recognises and fits) for device type 2 with sub-type 2.
    bool processACinFW() const;

    // Writes the 1280 x 720 grey image that buf holds into image: 3,686,400 bytes (four per
    // pixel, the first kept) or 921,600 (one per pixel), rows top first. Any other size leaves
    // image unchanged.
    static void ConvertToIplMonoImage(const unsigned char* buf, int size, cv::Mat& image);

    // States of the calibration sequences (calibrationStep()).
    enum Step : int {
        kIdle = 0,
        kManualMarks = 3,      // marks being pressed one after another
        kBlackExposure = 5,    // black shown, waiting for the end of its exposure
        kWhiteExposure = 6,
        kPatternExposure = 7,  // then the positions go to the module, or the host asks for images
        kModuleResult = 8,     // firmware case: waiting for the module's result
        kImagesGenerated = 9,  // host case: waiting for the module to prepare images 1 and 2
        kImages = 10,          // host case: images 1 and 2 asked for one after the other
        kParametersSent = 11,  // host case: waiting for the module's answer to the parameters
    };

    // What the module has reported, for the owner and the tests. GUI thread.
    eDeviceType currentDeviceType() const { return deviceType; }
    int currentDeviceSubType() const { return deviceSubType; }
    bool isConnected() const { return connected; }
    int calibrationStep() const { return step.value(); }
    // Copies of image 1 or 2 of the host case as last stored (1280 x 720 CV_8UC1); an empty
    // image for another kind.
    cv::Mat acImage(int kind) const;
    // The module link; owned by the controller.
    CamDevCtrl* moduleLink() const { return camDevCtrl; }

    // The calibration window; owned. The owner writes its mounting fields.
    CalibDlg* calibDlg = nullptr;

signals:
    void sigSetFWVersion(QString sVersion, eDeviceType device);
    void sigSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger);
    // One live frame, 640 x 360 RGB888, referring to the converter's buffer (see LiveFrameRelay.h):
    // a receiver turns it into a pixmap before returning.
    void sigUpdateAlignImage(QImage sImage);
    // On every pass of the watch: true while the module is open, false while it is absent or
    // its connection lost; a run under way has ended by the time a receiver gets false. Emitted
    // on the watch task.
    void sigChangeUIState(bool bEnable);
    void sigCaliDlgWorkingDone(bool bDone);  // never emitted

public slots:
    // The module's firmware text "major.minor": "40." is device type 1; "30." is type 2, of
    // sub-type 2 when the number after the point is above 5, else 1; anything else type 0.
    void slotSetFWVersion(QString sVersion);
    // Passes the three option bytes on unchanged.
    void slotSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger);
    // Relays one live frame (see StartSendFrame); a frame of any size other than 230,400 bytes
    // is dropped and no further frame is asked for.
    void slotNewFrameReceived(unsigned char* buf, int size);
    // Image 1 or 2 of the host case, complete: 921,600 bytes (one per pixel) or 1,843,200 (two
    // per pixel, the first kept) are stored as the image last asked for, then the sequence
    // advances. Any other size, or any image in the firmware case, is dropped; the run waits on.
    void slotNewACImageReceived(unsigned char* buf, int size);
    // The link gave up the image of kind `kind`: a run waiting for it ends with the failure box.
    void slotACCaptureFailed(int kind);
    // One event of the auto sequence: a module answer (exposure end, result, images prepared,
    // parameters taken) or a complete image. Only the event the current step waits for moves it
    // on, once; any other is ignored. May run the recognition and the fit, blocking the GUI thread.
    void slotACNextStep(AutoStepEvent event);
    // The module's end of a manual mark (the pen lifted): asks for the next mark, repeats the
    // mark, or after the last sends the marks' positions and ends the run. Outside a manual run
    // nothing happens.
    void slotMCNextStep(int* buf, int len);
    void slotMCNextStepPointer();
    void slotMCDone();
    // Shows the calibration-failed box (M14) when result is 0; nothing otherwise. The module's
    // result reaches it only for the run that handed the module its calibration, and only while
    // nothing began or ended since.
    void slotSetCalibResult(int result);
    // The user abandoned the calibration (Escape: false): a manual run tells the module
    // (CMD_MC_END when bDone, else CMD_MC_CANCEL); any run ends at once, the window is hidden,
    // and the module is told to stop tracking.
    void slotCaliDlgWorkingDone(bool bDone);
    // The keep-alive: CMD_SETUP_ALIVE (dropped by the link while the module is not open).
    void OnTimer();

private:
    // One pass of the connection watch; on the watch task.
    void CheckCamConnectPass();
    // The event each step of the sequences waits for.
    static std::optional<AutoStepEvent> awaitedEvent(int step);
    // A run begins: any run in progress ends first, and the next one is told apart from it.
    void beginRun();
    // The run has handed the module its calibration: its result is still to be shown.
    void awaitModuleResult();
    // The module's result of a calibration it computed itself.
    void takeModuleResult(int result);
    // Recognition and fit on images 1 and 2; sends the parameters, or ends the run with M14.
    void runHostFit();
    // The image buffer of kind 1 or 2; null for another kind.
    cv::Mat* imageOfKind(int kind);

    ConnectionWatch connectionWatch;  // checkThreadStop and checkThreadWatcher live here
    int acImageId = 0;                // image kind last asked for: 1 or 2 (host case)
    QTimer* timer = nullptr;          // 3000 ms keep-alive, repeating; child
    CamDevCtrl* camDevCtrl = nullptr;
    LanguageData* languageData = nullptr;
    // Read and written by the watch task and the GUI thread.
    std::atomic<bool> connected{false};
    CalibrationStep step{awaitedEvent};
    CalibrationRun calibrationRun;
    // The run that handed the module its calibration, until the module's result is shown.
    std::optional<CalibrationRun::Token> resultRun;
    // Read and written by the watch task and the GUI thread.
    std::atomic<eDeviceType> deviceType{DEVICE_NONE};
    std::atomic<int> deviceSubType{0};  // 1 or 2 for device type 2
    // Images 1 and 2 of the host case, 1280 x 720 CV_8UC1, row by row.
    cv::Mat acImage1;
    cv::Mat acImage2;
    eResolution resolution = RESOLUTION_NONE;  // given to the last auto-calibration start
};
