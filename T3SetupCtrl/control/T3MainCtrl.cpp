/*
 * Builds and tears down the controller's link, window, timer and images, and handles everything
 * around a calibration run: connection, module reports, live view and camera settings. The
 * connection watch runs on its own task and reaches the GUI thread through queued calls and
 * signals, while the link's reports arrive in slots that store them and pass them on. The device
 * type ties the two together: the firmware text sets it, a lost module clears it, and an auto
 * start is refused without it. The watch must have stopped before the link is deleted.
 */
#include "T3SetupCtrl/control/T3MainCtrl.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/control/LiveFrameRelay.h"
#include "T3SetupCtrl/control/Teardown.h"
#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/T2Utils.h"

#include <QTimer>

#include <algorithm>

using namespace ModuleProtocol;

namespace {

// Period of the controller's timer in ms; the older program sends its keep-alive from it.
constexpr int kTimerMs = 3000;

}  // namespace

T3MainCtrl::T3MainCtrl(QObject* parent, LanguageData* languageData)
    : QObject(parent)
    , languageData(languageData)
{
    // RequestTouchEvent reads these by touchIndex, 0 for the first test touch and 1 for the
    // second.
    touchTarget[0] = touch_check::kTargets[0];
    touchTarget[1] = touch_check::kTargets[1];

    // The link's signals are all connected here, while the watch waits for
    // CreateCheckCamConnectThread, so no module can be opened before its answers have a receiver.
    camDevCtrl = new CamDevCtrl(nullptr);
    connect(camDevCtrl, &CamDevCtrl::sigSetFWVersion, this, &T3MainCtrl::slotSetFWVersion);
    connect(camDevCtrl, &CamDevCtrl::sigSetFWOption, this, &T3MainCtrl::slotSetFWOption);
    connect(camDevCtrl, &CamDevCtrl::sigSetPrevTweak, this, &T3MainCtrl::slotSetPrevTweak);
    connect(camDevCtrl, &CamDevCtrl::sigNewFrame, this, &T3MainCtrl::slotNewFrameReceived);
    connect(camDevCtrl, &CamDevCtrl::sigACNewFrame, this, &T3MainCtrl::slotNewACImageReceived);
    connect(camDevCtrl, &CamDevCtrl::sigACCaptureFailed, this, &T3MainCtrl::slotACCaptureFailed);
    // Wraps the bare answer code as an event, so that answers, captures and test touches all pass
    // through one slot and the current step can tell them apart.
    connect(camDevCtrl, &CamDevCtrl::sigACStepAnswer, this,
            [this](quint32 code) { slotACNextStep(AutoStepEvent::answer(code)); });
    connect(camDevCtrl, &CamDevCtrl::sigMCNextStep, this, &T3MainCtrl::slotMCNextStep);
    connect(camDevCtrl, &CamDevCtrl::sigMCDone, this, &T3MainCtrl::slotMCDone);
    connect(camDevCtrl, &CamDevCtrl::sigSetCalibResult, this, &T3MainCtrl::slotSetCalibResult);
    connect(camDevCtrl, &CamDevCtrl::sigInitDone, this, &T3MainCtrl::slotInitDone);

    calibDlg = new CalibDlg(nullptr, languageData);
    connect(calibDlg, &CalibDlg::sigCaliDlgWorkingDone, this, &T3MainCtrl::slotCaliDlgWorkingDone);
    connect(calibDlg, &CalibDlg::sigMCNextStepPointer, this, &T3MainCtrl::slotMCNextStepPointer);
    connect(calibDlg, &CalibDlg::sigMCPrevStepPointer, this, &T3MainCtrl::slotMCPrevStepPointer);
    connect(calibDlg, &CalibDlg::sigTouchEvent, this, &T3MainCtrl::slotTouchEvent);

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &T3MainCtrl::OnTimer);
    timer->start(kTimerMs);

    // cv::Mat takes rows before columns, hence height first. The pixels are not initialised until
    // a capture or the normalisation writes them.
    imgBlack = cv::Mat(kCaptureHeight, kCaptureWidth, CV_8UC1);
    imgWhite = cv::Mat(kCaptureHeight, kCaptureWidth, CV_8UC1);
    imgPattern = cv::Mat(kCaptureHeight, kCaptureWidth, CV_8UC1);
    imgResult = cv::Mat(kCaptureHeight, kCaptureWidth, CV_8UC1);
}

T3MainCtrl::~T3MainCtrl()
{
    imgBlack.release();
    imgWhite.release();
    imgPattern.release();
    imgResult.release();

    // The watch uses the link from its own task, so it has to be finished before the link is
    // deleted below.
    DeleteThread();

    teardown::deleteTimer(this, &T3MainCtrl::OnTimer, timer);
    // The link goes before the window, because the slots its signals drive draw on that window.
    teardown::deleteSender(this, camDevCtrl);
    // The owner may have deleted the window already and nulled the pointer.
    teardown::deleteWindow(this, calibDlg);
}

bool T3MainCtrl::CreateCheckCamConnectThread()
{
    // The pass captures this and runs on the watch task, so the controller may not be destroyed
    // until DeleteThread has returned.
    connectionWatch.start([this] { CheckCamConnectPass(); });
    return true;
}

void T3MainCtrl::DeleteThread()
{
    // The request comes first: without it the wait would last as long as the watch does.
    connectionWatch.requestStop();
    connectionWatch.waitForFinished();
}

bool T3MainCtrl::getCameraNum(bool notConnected)
{
    return camDevCtrl != nullptr && camDevCtrl->GetNumCamera(notConnected);
}

void T3MainCtrl::CheckCamConnectPass()
{
    switch (watchModulePass(*camDevCtrl, connected)) {
    case ConnectionPass::Absent:
        // Refuses new auto starts until a module reports a known firmware again. This is written
        // on the watch task, which is why the field is atomic.
        deviceType = DEVICE_NONE;
        // A module unplugged meanwhile sends nothing a run waits for, and its next connection
        // starts afresh: the run ends (also one still starting, in a nested wait before its first
        // step). Queued ahead of the state, so that it has ended when the owner hears of the loss.
        QMetaObject::invokeMethod(this, &T3MainCtrl::StopAutoCalibration, Qt::QueuedConnection);
        emit sigChangeUIState(false);
        break;
    case ConnectionPass::Opened:
        emit sigChangeUIState(true);
        break;
    case ConnectionPass::OpenFailed:  // silent; the next pass tries again
    case ConnectionPass::Connected:
        break;
    }
}

void T3MainCtrl::slotSetFWVersion(QString sVersion)
{
    // Cleared first, so that a text with an unknown prefix leaves the device type at none.
    deviceType = DEVICE_NONE;
    // Three characters include the dot, so "510.1" does not pass for "51.".
    const QString prefix = sVersion.left(3);
    if (prefix == QLatin1String("50.")) {
        deviceType = DEVICE_TYPE_1;
    } else if (prefix == QLatin1String("51.")) {
        deviceType = DEVICE_TYPE_1;
        // "51.12" gives 12, while "51.07" gives 7 and is stored as 0; for "51.5" the last two
        // characters are ".5", which is not a number.
        const int number = sVersion.right(2).toInt();  // 0 when not a number
        nFwVersion = number >= 10 ? number : 0;
    }
    // Emitted last, so that a directly connected receiver already finds the new device type and
    // number.
    emit sigSetFWVersion(sVersion);
}

void T3MainCtrl::slotSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger, unsigned char lens)
{
    emit sigSetFWOption(ceiling, rear, finger, lens);
}

void T3MainCtrl::slotSetPrevTweak(unsigned char* pEEPROM)
{
    if (pEEPROM == nullptr)
        return;
    // The cast restores the sign of a 16-bit field: 0xFFFF becomes -1, not 65535.
    prevTweak.nScreenWidth = static_cast<int16_t>(readU16(pEEPROM + kEepromWidthOffset));
    prevTweak.nScreenHeight = static_cast<int16_t>(readU16(pEEPROM + kEepromHeightOffset));
    prevTweak.bCeilingMount = pEEPROM[kEepromCeilingOffset];
    prevTweak.bRearScreen = pEEPROM[kEepromRearOffset];
    prevTweak.eLensType = pEEPROM[kEepromLensOffset];
    prevTweak.bEnvReserved = pEEPROM[kEepromEnvironmentOffset];
    // The clamp bounds the loop below. A stored -1 becomes 0, which makes the auto fit take the
    // lens's built-in offsets.
    prevTweak.nPointTweak = std::clamp<std::int32_t>(readI32(pEEPROM + kEepromOffsetCountOffset), 0, kMaxPointOffsets);
    // Clears what a longer earlier record would leave behind the new count.
    std::fill(std::begin(prevTweak.asPointTweak), std::end(prevTweak.asPointTweak), CvPointF());
    for (int i = 0; i < prevTweak.nPointTweak; ++i) {
        // A pair is two 4-byte floats: pair 3 starts 24 bytes into the offsets, with its y at 28.
        const unsigned char* pair = pEEPROM + kEepromOffsetsOffset + 8 * i;
        prevTweak.asPointTweak[i].x = readF32(pair);
        prevTweak.asPointTweak[i].y = readF32(pair + 4);
    }
}

void T3MainCtrl::StartSendFrame()
{
    if (camDevCtrl == nullptr)
        return;
    // The switch comes before the frame request, so that the task is already reading the live
    // interface when the frame arrives.
    switchReceiveTaskToLive(*camDevCtrl);
    camDevCtrl->request_set_image_reverse(0);
    T2Utils::mSleep(kImageReverseSettleMs);
    requestFirstLiveFrame(*camDevCtrl);
}

void T3MainCtrl::StopSendFrame()
{
    if (camDevCtrl != nullptr)
        stopLiveRelay(*camDevCtrl);
}

void T3MainCtrl::slotNewFrameReceived(unsigned char* buf, int size)
{
    // The relay calls this back with the converted image, and the signal goes out from inside that
    // call, while the image's buffer still holds the frame.
    if (camDevCtrl != nullptr)
        relayLiveFrame(*camDevCtrl, buf, size, [this](const QImage& image) { emit sigUpdateAlignImage(image); });
}

void T3MainCtrl::CamParamSend(int addr, int value)
{
    if (camDevCtrl == nullptr)
        return;
    const auto reg = static_cast<unsigned short>(addr);
    // Only the low 8 bits survive: 300 would be written as 44, so callers keep the value within 0
    // to 255.
    const auto byte = static_cast<unsigned char>(value);
    if (camWriteMode == 0)
        camDevCtrl->CamParamSendWait_Addr(reg, byte);
    else
        camDevCtrl->camera_iic_write(reg, byte);
}

void T3MainCtrl::CamParamSendWait(unsigned short gain, unsigned int exposure)
{
    if (camDevCtrl != nullptr)
        camDevCtrl->CamParamSendWait(gain, exposure);
}

void T3MainCtrl::SetSendFrameBin(int mode)
{
    if (camDevCtrl != nullptr)
        camDevCtrl->request_set_bin(mode);
}

void T3MainCtrl::SetFingerMode(int mode)
{
    if (camDevCtrl != nullptr)
        camDevCtrl->request_set_finger_touch_mode(mode);
}

// Nothing is left to do at this point; the body exists because the constructor connects
// sigInitDone to it.
void T3MainCtrl::slotInitDone() {}

// The older program sends its keep-alive from here; the newer module needs none.
void T3MainCtrl::OnTimer() {}
