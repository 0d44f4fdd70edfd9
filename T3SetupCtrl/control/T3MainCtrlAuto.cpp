// The auto-calibration sequence of T3MainCtrl and its touch check. The module is walked through
// the black, white and pattern exposures; after each exposure the screen changes and the capture
// of the exposed screen is fetched; the three captures are recognised and fitted on the GUI
// thread, the parameters are sent, and two test touches check the module's coordinate scale.
#include "T3SetupCtrl/control/T3MainCtrl.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/control/CalibrationMessages.h"
#include "T3SetupCtrl/control/GreyImageCopy.h"
#include "T3SetupCtrl/engine/AutoCalibration.h"
#include "T3SetupCtrl/engine/CaptureNormalisation.h"
#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OSXUtil.h"

#include <QTimer>

#include <opencv2/core.hpp>

#include <algorithm>
#include <iterator>

using namespace ModuleProtocol;

namespace {

// Wait after the end of the pattern exposure in ms, before its capture is asked for.
constexpr int kPatternCaptureDelayMs = 100;
// The first value of CMD_SEND_COORD: one test touch.
constexpr int kTestTouch = 1;

// The previous point-offset record serves only a run with the lens it was made with; lens 4 and
// an unknown lens always take the built-in offsets.
bool previousRecordFits(const CalibResultBlock& record, eLens lens)
{
    return lens >= LENS_1 && lens <= LENS_3 && record.nPointTweak >= 1 && record.eLensType == lens;
}

}  // namespace

void T3MainCtrl::StartAutoCalibration()
{
    startAutoStage(false);
}

void T3MainCtrl::StartSemiAutoCalibration()
{
    startAutoStage(true);
}

std::optional<AutoStepEvent> T3MainCtrl::awaitedEvent(int step)
{
    switch (step) {
    case kBlackExposure:
        return AutoStepEvent::answer(RES_AC_BLACK_END);
    case kWhiteExposure:
        return AutoStepEvent::answer(RES_AC_WHITE_END);
    case kPatternExposure:
        return AutoStepEvent::answer(RES_AC_PATTERN_END);
    case kBlackCapture:
    case kWhiteCapture:
    case kPatternCapture:
        return AutoStepEvent::captureComplete();
    case kParametersSent:
        return AutoStepEvent::answer(RES_AC_READY_END);
    case kTouchCheck:
        return AutoStepEvent::testTouch();
    default:
        return std::nullopt;  // idle, and the manual steps, which the manual slot moves on
    }
}

void T3MainCtrl::beginRun()
{
    StopAutoCalibration();
    calibrationRun.begin();
}

void T3MainCtrl::startAutoStage(bool tuning)
{
    if (deviceType == DEVICE_NONE || calibDlg == nullptr || camDevCtrl == nullptr)
        return;
    beginRun();
    OSXUtil::changeSetting(false);
    camDevCtrl->SetDeviceType(deviceType, calibDlg->lens);
    semiAuto = tuning;
    semiAutoFellBack = false;
    calibDlg->InitialSetupParams(CALB_DLG_BLACK);
    calibDlg->InitialACalibration();
    // The black screen is up before the module is asked to expose it.
    if (!calibrationRun.continuesAfter([this] { calibDlg->calDlgShow(); }))
        return;
    camDevCtrl->request_set_image_reverse(0);
    if (!calibrationRun.continuesAfterWait(kImageReverseSettleMs))
        return;
    step.enter(kBlackExposure);
    camDevCtrl->send_ac_black_start(calibDlg->lens, nFwVersion);
}

void T3MainCtrl::StopAutoCalibration()
{
    calibrationRun.end();
    step.enter(kIdle);
    // The capture and the touch check's time-out belong to the run: neither may go on after it.
    if (camDevCtrl != nullptr)
        camDevCtrl->abandonCapture();
    releaseTouchTimer();
    g_bGetTouchEvent = false;
    if (calibDlg != nullptr) {
        calibDlg->hide();
        OSXUtil::changeSetting(true);
    }
}

void T3MainCtrl::slotACNextStep(AutoStepEvent event)
{
    if (camDevCtrl == nullptr || calibDlg == nullptr || !step.take(event))
        return;
    // Each action enters its next step once it is done, after its nested waits, and only while
    // its run is still in progress; meanwhile the module has nothing to answer, as each of its
    // answers follows the command an action ends with.
    switch (step.value()) {
    case kBlackExposure:
        if (requestCapture(CALB_DLG_WHITE, kImageKindBlack))
            step.enter(kBlackCapture);
        break;
    case kBlackCapture:
        camDevCtrl->send_ac_white_start(msSinceCaptureRequest());
        step.enter(kWhiteExposure);
        break;
    case kWhiteExposure:
        if (requestCapture(CALB_DLG_PATTERN, kImageKindWhite))
            step.enter(kWhiteCapture);
        break;
    case kWhiteCapture:
        camDevCtrl->send_ac_pattern_start(msSinceCaptureRequest());
        step.enter(kPatternExposure);
        break;
    case kPatternExposure:
        if (!calibrationRun.continuesAfterWait(kPatternCaptureDelayMs))
            break;
        acImageId = kImageKindPattern;
        camDevCtrl->send_ac_sendimg(kImageKindPattern, 0);
        step.enter(kPatternCapture);
        break;
    case kPatternCapture:
        if (acImageId == kImageKindPattern)
            runAutoFit();
        break;
    case kParametersSent:
        // A check measures its own touches: a point left from an earlier run must not count.
        std::fill(std::begin(touchPoint), std::end(touchPoint), QPoint());
        touchIndex = 0;
        RequestTouchEvent();
        step.enter(kTouchCheck);
        break;
    case kTouchCheck:
        ++touchIndex;
        if (touchIndex > 1) {
            FixCoord();
            EndAutoCalibation();
        } else {
            RequestTouchEvent();
            step.enter(kTouchCheck);  // waits for the next touch
        }
        break;
    default:
        break;
    }
}

bool T3MainCtrl::requestCapture(eCALB_DLG_MODE nextScreen, int kind)
{
    // The module has exposed the screen: show the next one while the capture comes in.
    if (!calibrationRun.continuesAfter([&] { calibDlg->changeModeToDraw(nextScreen); }))
        return false;
    stepStart = QDateTime::currentDateTime();
    acImageId = kind;
    camDevCtrl->send_ac_sendimg(kind, 0);
    return true;
}

int T3MainCtrl::msSinceCaptureRequest() const
{
    return static_cast<int>(stepStart.msecsTo(QDateTime::currentDateTime()));
}

cv::Mat* T3MainCtrl::captureOfKind(int kind)
{
    switch (kind) {
    case kImageKindBlack:
        return &imgBlack;
    case kImageKindWhite:
        return &imgWhite;
    case kImageKindPattern:
        return &imgPattern;
    default:
        return nullptr;
    }
}

cv::Mat T3MainCtrl::capture(int kind) const
{
    const cv::Mat* image = const_cast<T3MainCtrl*>(this)->captureOfKind(kind);
    return image ? image->clone() : cv::Mat();
}

void T3MainCtrl::slotNewACImageReceived(unsigned char* buf, int size)
{
    int bytesPerPixel = 0;
    if (size == kCaptureBytes)
        bytesPerPixel = 1;
    else if (size == 2 * kCaptureBytes)
        bytesPerPixel = 2;
    if (buf == nullptr || bytesPerPixel == 0)
        return;
    if (cv::Mat* target = captureOfKind(acImageId))
        copyGreyImage(buf, bytesPerPixel, *target);
    slotACNextStep(AutoStepEvent::captureComplete());
}

void T3MainCtrl::slotACCaptureFailed(int kind)
{
    const int current = step.value();
    const bool waiting = current == kBlackCapture || current == kWhiteCapture || current == kPatternCapture;
    if (!waiting || kind != acImageId)
        return;
    StopAutoCalibration();
    slotSetCalibResult(0);
}

void T3MainCtrl::runAutoFit()
{
    AC_GeneratePatternResultImage(imgBlack, imgWhite, imgPattern, imgResult);
    clear_ac_result();
    int width = 0;
    int height = 0;
    calibDlg->getWindowSize(&width, &height);
    const eLens lens = calibDlg->lens;
    const int ceiling = calibDlg->ceiling;
    const int rear = calibDlg->rear;
    if (previousRecordFits(prevTweak, lens)) {
        setCalibInformation(calibDlg->getCornersWPtr(), MAX_CORNERS_WIDE_AC, ceiling, rear, width, height, lens,
                            prevTweak.nPointTweak, &prevTweak.asPointTweak[0].x, nFwVersion, calibDlg->tableMode);
    } else {
        // Table mode 1: the built-in offsets of the lens.
        setCalibInformation(calibDlg->getCornersWPtr(), MAX_CORNERS_WIDE_AC, ceiling, rear, width, height, lens, 0,
                            nullptr, nFwVersion, 1);
    }
    AC_CallFindPatternCenter(imgResult);

    double params[kCalibParamCount] = {};
    if (semiAuto)
        SC_CallCalcCalibParameter(&imgResult, params);
    else
        AC_CallCalcCalibParameter(&imgResult, params);
    if (semiAuto && g_val.nCalibResult == 0) {
        // The tuning fit needs every mark; the plain fit may still succeed on most of them.
        semiAuto = false;
        AC_CallCalcCalibParameter(&imgResult, params);
        semiAutoFellBack = g_val.nCalibResult == 1;
    }

    if (g_val.nCalibResult == 0) {
        StopAutoCalibration();
        slotSetCalibResult(0);
        return;
    }
    if (semiAuto) {
        // The manual stage runs with the Dock and menu bar visible.
        startSemiAutoManualStage();
        return;
    }
    const int yThreshold = calcYThreshold(params, width, height);
    camDevCtrl->send_set_calib_parameter(params, ceiling, rear, width, height, lens, 0, false, 0, nullptr, true,
                                         yThreshold, yThreshold, nFwVersion);
    step.enter(kParametersSent);
}

void T3MainCtrl::RequestTouchEvent()
{
    if (touchIndex != 0 && touchIndex != 1)
        return;
    const QPoint target = touchTarget[touchIndex];
    g_bGetTouchEvent = true;
    releaseTouchTimer();
    touchTimer = new QTimer(this);
    touchTimer->setSingleShot(true);
    connect(touchTimer, &QTimer::timeout, this, &T3MainCtrl::OnTimerTouchEvent);
    touchTimer->start(touch_check::kTimeoutMs);
    camDevCtrl->request_send_coord(kTestTouch, target.x(), target.y());
}

void T3MainCtrl::releaseTouchTimer()
{
    if (touchTimer == nullptr)
        return;
    disconnect(touchTimer, &QTimer::timeout, this, &T3MainCtrl::OnTimerTouchEvent);
    touchTimer->stop();
    // Later: this may run inside the timer's own signal.
    touchTimer->deleteLater();
    touchTimer = nullptr;
}

void T3MainCtrl::slotTouchEvent(int x, int y)
{
    releaseTouchTimer();
    if (touchIndex != 0 && touchIndex != 1)
        return;
    touchPoint[touchIndex] = QPoint(x, y);
    slotACNextStep(AutoStepEvent::testTouch());
}

void T3MainCtrl::OnTimerTouchEvent()
{
    g_bGetTouchEvent = false;
    releaseTouchTimer();
    if (camDevCtrl != nullptr)
        camDevCtrl->request_set_fix_coord_ratio(touch_check::kNoCorrection, 0.0);
    EndAutoCalibation();
}

void T3MainCtrl::FixCoord()
{
    int width = 0;
    int height = 0;
    calibDlg->getWindowSize(&width, &height);
    const touch_check::CoordRatio ratio = touch_check::decideCoordRatio(touchPoint, width, height);
    camDevCtrl->request_set_fix_coord_ratio(ratio.mode, ratio.ratio);
}

void T3MainCtrl::EndAutoCalibation()
{
    StopAutoCalibration();
    // The second box only while no run has begun during the first.
    if (calibrationRun.continuesAfter([this] { slotSetCalibResult(g_val.nCalibResult); }) && semiAutoFellBack)
        showTuningFellBackBox(languageData);
}

void T3MainCtrl::slotSetCalibResult(int result)
{
    if (result == 0)
        showCalibrationFailedBox(languageData);
}
