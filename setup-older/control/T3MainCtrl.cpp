#include "setup-older/control/T3MainCtrl.h"

#include "T3SetupCtrl/control/GreyImageCopy.h"
#include "T3SetupCtrl/control/LiveFrameRelay.h"
#include "T3SetupCtrl/control/Teardown.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "setup-older/CalibDlg.h"
#include "setup-older/link/CamDevCtrl.h"

#include <QTimer>

using namespace ModuleProtocol;

namespace {

// Period of the keep-alive (CMD_SETUP_ALIVE) in ms, from construction to destruction.
constexpr int kKeepAliveMs = 3000;

}  // namespace

T3MainCtrl::T3MainCtrl(QObject* parent, LanguageData* languageData)
    : QObject(parent)
    , languageData(languageData)
{
    camDevCtrl = new CamDevCtrl(nullptr);
    connect(camDevCtrl, &CamDevCtrl::sigSetFWVersion, this, &T3MainCtrl::slotSetFWVersion);
    connect(camDevCtrl, &CamDevCtrl::sigSetFWOption, this, &T3MainCtrl::slotSetFWOption);
    connect(camDevCtrl, &CamDevCtrl::sigNewFrame, this, &T3MainCtrl::slotNewFrameReceived);
    connect(camDevCtrl, &CamDevCtrl::sigACNewFrame, this, &T3MainCtrl::slotNewACImageReceived);
    connect(camDevCtrl, &CamDevCtrl::sigACCaptureFailed, this, &T3MainCtrl::slotACCaptureFailed);
    connect(camDevCtrl, &CamDevCtrl::sigACStepAnswer, this,
            [this](quint32 code) { slotACNextStep(AutoStepEvent::answer(code)); });
    connect(camDevCtrl, &CamDevCtrl::sigMCNextStep, this, &T3MainCtrl::slotMCNextStep);
    connect(camDevCtrl, &CamDevCtrl::sigMCDone, this, &T3MainCtrl::slotMCDone);
    connect(camDevCtrl, &CamDevCtrl::sigSetCalibResult, this, &T3MainCtrl::takeModuleResult);

    // The watch is started by the owner once the single-instance test has passed: a second
    // instance must not open the module the first one holds.
    calibDlg = new CalibDlg(nullptr, languageData);
    connect(calibDlg, &CalibDlg::sigCaliDlgWorkingDone, this, &T3MainCtrl::slotCaliDlgWorkingDone);
    connect(calibDlg, &CalibDlg::sigMCNextStepPointer, this, &T3MainCtrl::slotMCNextStepPointer);

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &T3MainCtrl::OnTimer);
    timer->start(kKeepAliveMs);

    acImage1 = cv::Mat::zeros(kCaptureHeight, kCaptureWidth, CV_8UC1);
    acImage2 = cv::Mat::zeros(kCaptureHeight, kCaptureWidth, CV_8UC1);
}

T3MainCtrl::~T3MainCtrl()
{
    connectionWatch.requestStop();
    connectionWatch.waitForFinished();

    teardown::deleteTimer(this, &T3MainCtrl::OnTimer, timer);
    teardown::deleteSender(this, camDevCtrl);
    // The owner may have deleted the window already and nulled the pointer.
    teardown::deleteWindow(this, calibDlg);

    // Last: the nested event loops above still run the slots that write into them.
    acImage1.release();
    acImage2.release();
}

bool T3MainCtrl::CreateCheckCamConnectThread()
{
    connectionWatch.start([this] { CheckCamConnectPass(); });
    return true;
}

void T3MainCtrl::DeleteThread()
{
    connectionWatch.requestStop();
}

bool T3MainCtrl::getCameraNum(bool notConnected)
{
    return camDevCtrl != nullptr && camDevCtrl->GetNumCamera(notConnected);
}

void T3MainCtrl::CheckCamConnectPass()
{
    switch (watchModulePass(*camDevCtrl, connected)) {
    case ConnectionPass::Absent:
        deviceType = DEVICE_NONE;
        deviceSubType = 0;
        // A module unplugged meanwhile sends nothing a run waits for, and its next connection
        // starts afresh: the run ends (also one still starting, in a nested wait before its first
        // step). Queued ahead of the state, so that it has ended when the owner hears of the loss.
        QMetaObject::invokeMethod(this, &T3MainCtrl::StopAutoCalibration, Qt::QueuedConnection);
        emit sigChangeUIState(false);
        break;
    case ConnectionPass::Opened:
    case ConnectionPass::Connected:
        // On every pass: the window follows the module even when it missed an earlier state.
        emit sigChangeUIState(true);
        break;
    case ConnectionPass::OpenFailed:  // silent and still disabled; the next pass tries again
        break;
    }
}

void T3MainCtrl::slotSetFWVersion(QString sVersion)
{
    deviceType = DEVICE_NONE;
    const QString prefix = sVersion.left(3);
    if (prefix == QLatin1String("40."))
        deviceType = DEVICE_TYPE_1;
    else if (prefix == QLatin1String("30."))
        deviceType = DEVICE_TYPE_2;
    if (deviceType == DEVICE_TYPE_2) {
        // Firmware after 30.05 leaves the auto calibration's recognition to the host.
        const int minor = sVersion.section(QLatin1Char('.'), 1).toInt();  // 0 when not a number
        deviceSubType = minor > 5 ? 2 : 1;
    }
    emit sigSetFWVersion(sVersion, deviceType);
}

void T3MainCtrl::slotSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger)
{
    emit sigSetFWOption(ceiling, rear, finger);
}

bool T3MainCtrl::processACinFW() const
{
    return !(deviceType == DEVICE_TYPE_2 && deviceSubType == 2);
}

void T3MainCtrl::StartSendFrame()
{
    if (camDevCtrl == nullptr)
        return;
    switchReceiveTaskToLive(*camDevCtrl);
    requestFirstLiveFrame(*camDevCtrl);
}

void T3MainCtrl::StopSendFrame()
{
    if (camDevCtrl != nullptr)
        stopLiveRelay(*camDevCtrl);
}

void T3MainCtrl::slotNewFrameReceived(unsigned char* buf, int size)
{
    if (camDevCtrl != nullptr)
        relayLiveFrame(*camDevCtrl, buf, size, [this](const QImage& image) { emit sigUpdateAlignImage(image); });
}

void T3MainCtrl::CamParamSend(int addr, int value)
{
    if (camDevCtrl != nullptr)
        camDevCtrl->camera_iic_write(static_cast<unsigned short>(addr), static_cast<unsigned char>(value));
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

void T3MainCtrl::OnTimer()
{
    if (camDevCtrl != nullptr)
        camDevCtrl->request_setup_alive();
}

void T3MainCtrl::ConvertToIplMonoImage(const unsigned char* buf, int size, cv::Mat& image)
{
    if (buf == nullptr)
        return;
    if (size == 4 * kCaptureBytes)
        copyGreyImage(buf, 4, image);
    else if (size == kCaptureBytes)
        copyGreyImage(buf, 1, image);
}

cv::Mat* T3MainCtrl::imageOfKind(int kind)
{
    switch (kind) {
    case 1:
        return &acImage1;
    case 2:
        return &acImage2;
    default:
        return nullptr;
    }
}

cv::Mat T3MainCtrl::acImage(int kind) const
{
    const cv::Mat* image = const_cast<T3MainCtrl*>(this)->imageOfKind(kind);
    return image ? image->clone() : cv::Mat();
}
