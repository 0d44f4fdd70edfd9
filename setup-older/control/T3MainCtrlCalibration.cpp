// The calibration sequences of Orlim3Setup's controller. Auto: the module exposes black, white and
// the disc pattern; then either the module is sent the discs' screen positions and calibrates
// itself (firmware case), or it prepares two images from its captures, which the host fetches,
// recognises and fits, and is sent the parameters (host case). Manual: the user presses each mark
// with the pen, and after the last the module is sent the marks' positions and calibrates itself.
#include "setup-older/control/T3MainCtrl.h"

#include "T3SetupCtrl/control/CalibrationMessages.h"
#include "T3SetupCtrl/control/GreyImageCopy.h"
#include "T3SetupCtrl/control/ManualMarkStepping.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OlderProtocol.h"
#include "setup-older/CalibDlg.h"
#include "setup-older/engine/ACResultBlock.h"
#include "setup-older/engine/CalibrationFit.h"
#include "setup-older/engine/PatternRecognition.h"
#include "setup-older/link/CamDevCtrl.h"

using namespace ModuleProtocol;

namespace {

// Wait after the module has prepared images 1 and 2, in ms, before image 1 is asked for.
constexpr int kImageRequestDelayMs = 100;

}  // namespace

std::optional<AutoStepEvent> T3MainCtrl::awaitedEvent(int step)
{
    switch (step) {
    case kBlackExposure:
        return AutoStepEvent::answer(RES_AC_BLACK_END);
    case kWhiteExposure:
        return AutoStepEvent::answer(RES_AC_WHITE_END);
    case kPatternExposure:
        return AutoStepEvent::answer(RES_AC_PATTERN_END);
    case kModuleResult:
        return AutoStepEvent::answer(RES_AC_RESULT);
    case kImagesGenerated:
        return AutoStepEvent::answer(RES_AC_RESULT_GENERATE_END);
    case kImages:
        return AutoStepEvent::captureComplete();
    case kParametersSent:
        return AutoStepEvent::answer(RES_AC_READY_END);
    default:
        return std::nullopt;  // idle, and the manual step, which the manual slot moves on
    }
}

void T3MainCtrl::beginRun()
{
    StopAutoCalibration();
    calibrationRun.begin();
}

void T3MainCtrl::StartAutoCalibration(eResolution res)
{
    if (deviceType == DEVICE_NONE || calibDlg == nullptr || camDevCtrl == nullptr)
        return;
    beginRun();
    calibDlg->SetDeviceType(deviceType);
    camDevCtrl->SetDeviceType(deviceType);
    calibDlg->InitialSetupParams(CALB_DLG_BLACK);
    calibDlg->InitialACalibration();
    // The black screen is up before the module is asked to expose it.
    if (!calibrationRun.continuesAfter([this] { calibDlg->calDlgShow(); }))
        return;
    step.enter(kBlackExposure);
    camDevCtrl->send_ac_black_start(res);
    resolution = res;
}

void T3MainCtrl::StopAutoCalibration()
{
    calibrationRun.end();
    step.enter(kIdle);
    // The capture of image 1 or 2 belongs to the run: no request of it may follow.
    if (camDevCtrl != nullptr)
        camDevCtrl->abandonCapture();
    if (calibDlg != nullptr)
        calibDlg->hide();
}

void T3MainCtrl::StopManualCalibration()
{
    StopAutoCalibration();
}

void T3MainCtrl::awaitModuleResult()
{
    resultRun = calibrationRun.current();
}

void T3MainCtrl::takeModuleResult(int result)
{
    // Not after a cancel, nor once another run has begun, nor a second time for a repeated answer.
    if (!resultRun || !calibrationRun.isCurrent(*resultRun))
        return;
    resultRun.reset();
    slotSetCalibResult(result);
}

void T3MainCtrl::slotACNextStep(AutoStepEvent event)
{
    if (camDevCtrl == nullptr || calibDlg == nullptr || !step.take(event))
        return;
    // Each action enters the step it waits in before its command, once its nested waits are over
    // and only while its run is still in progress: the module answers the first of the command's
    // two copies, so an answer delivered early finds the run already in that step.
    int width = 0;
    int height = 0;
    switch (step.value()) {
    case kBlackExposure:
        if (!calibrationRun.continuesAfter([this] { calibDlg->changeModeToDraw(CALB_DLG_WHITE); }))
            break;
        step.enter(kWhiteExposure);
        camDevCtrl->send_ac_white_start();
        break;
    case kWhiteExposure:
        if (!calibrationRun.continuesAfter([this] { calibDlg->changeModeToDraw(CALB_DLG_PATTERN); }))
            break;
        step.enter(kPatternExposure);
        camDevCtrl->send_ac_pattern_start();
        break;
    case kPatternExposure:
        if (processACinFW()) {
            calibDlg->getWindowSize(&width, &height);
            step.enter(kModuleResult);
            camDevCtrl->send_ac_pattern_center(calibDlg->getCornersWPtr(), calibDlg->ceiling, calibDlg->rear, width,
                                               height);
        } else {
            step.enter(kImagesGenerated);
            camDevCtrl->send_ac_result_generate();
        }
        break;
    case kModuleResult:
        // The module's result value follows by sigSetCalibResult.
        if (processACinFW()) {
            StopAutoCalibration();
            awaitModuleResult();
        }
        break;
    case kImagesGenerated:
        if (processACinFW() || !calibrationRun.continuesAfterWait(kImageRequestDelayMs))
            break;
        acImageId = OlderProtocol::kImageKindPattern;
        step.enter(kImages);
        camDevCtrl->send_ac_sendimg(acImageId);
        break;
    case kImages:
        if (processACinFW())
            break;
        if (acImageId == OlderProtocol::kImageKindPattern) {
            acImageId = OlderProtocol::kImageKindScreen;
            step.enter(kImages);  // waits for image 2
            camDevCtrl->send_ac_sendimg(acImageId);
        } else {
            runHostFit();
        }
        break;
    case kParametersSent:
        if (!processACinFW()) {
            StopAutoCalibration();
            slotSetCalibResult(older::g_val.nCalibResult);
        }
        break;
    default:
        break;
    }
}

void T3MainCtrl::slotNewACImageReceived(unsigned char* buf, int size)
{
    if (buf == nullptr || processACinFW())
        return;
    int bytesPerPixel = 0;
    if (size == kCaptureBytes)
        bytesPerPixel = 1;
    else if (size == 2 * kCaptureBytes)
        bytesPerPixel = 2;  // the first byte of each pair is the grey value
    if (bytesPerPixel == 0)
        return;
    copyGreyImage(buf, bytesPerPixel, acImageId == OlderProtocol::kImageKindPattern ? acImage1 : acImage2);
    slotACNextStep(AutoStepEvent::captureComplete());
}

void T3MainCtrl::slotACCaptureFailed(int kind)
{
    if (step.value() != kImages || kind != acImageId)
        return;
    StopAutoCalibration();
    slotSetCalibResult(0);
}

void T3MainCtrl::runHostFit()
{
    older::clear_ac_result();
    int width = 0;
    int height = 0;
    calibDlg->getWindowSize(&width, &height);
    const int ceiling = calibDlg->ceiling;
    const int rear = calibDlg->rear;
    older::setAutoCalParameter(calibDlg->getCornersWPtr(), ceiling, rear, width, height);
    older::g_val.eResolutionType = resolution;
    older::AC_CallFindPatternCenter(acImage1.data, acImage2.data);
    double params[kCalibParamCount] = {};
    older::AC_CallCalcCalibParameter(params);
    if (older::g_val.nCalibResult != 1) {
        // Nothing goes to the module.
        StopAutoCalibration();
        slotSetCalibResult(0);
        return;
    }
    step.enter(kParametersSent);
    camDevCtrl->send_set_calib_parameter(params, ceiling, rear, width, height);
}

void T3MainCtrl::StartManualCalibration()
{
    if (deviceType == DEVICE_NONE || calibDlg == nullptr || camDevCtrl == nullptr)
        return;
    beginRun();
    calibDlg->SetDeviceType(deviceType);
    camDevCtrl->SetDeviceType(deviceType);
    calibDlg->InitialSetupParams(CALB_DLG_MANUAL);
    calibDlg->InitialMCalibration();
    calibDlg->setCount(0);
    calibDlg->setMCDoneflag(false);
    if (!calibrationRun.continuesAfter([this] { calibDlg->calDlgShow(); }))
        return;
    step.enter(kManualMarks);
    camDevCtrl->send_mc_start();
    camDevCtrl->send_mc_pattern_start(0);
}

void T3MainCtrl::slotMCDone()
{
    if (calibDlg != nullptr)
        mark_stepping::markRecorded(*calibDlg);
}

void T3MainCtrl::slotMCNextStepPointer()
{
    if (calibDlg != nullptr)
        mark_stepping::markAccepted(*calibDlg);
}

void T3MainCtrl::slotMCNextStep(int* buf, int /*len*/)
{
    // A mark end that comes after the run has ended (the pen lifted after the user's Escape, or
    // after the last mark) must not start the module's manual stage again.
    if (step.value() != kManualMarks || calibDlg == nullptr || camDevCtrl == nullptr || buf == nullptr)
        return;
    const std::optional<mark_stepping::MarkEnd> end =
        mark_stepping::markEnded(*calibDlg, calibrationRun, MAX_CORNERS_WIDE_MC, buf[0]);
    if (!end)
        return;
    if (end->kind != mark_stepping::MarkEnd::AllMarksDone) {
        camDevCtrl->send_mc_pattern_start(end->mark);
        return;
    }
    // The module calibrates itself from the positions and answers with its result.
    StopManualCalibration();
    awaitModuleResult();
    int width = 0;
    int height = 0;
    calibDlg->getWindowSize(&width, &height);
    camDevCtrl->send_mc_pattern_center(calibDlg->getCornersWPtr(), calibDlg->ceiling, calibDlg->rear, width, height);
}

void T3MainCtrl::slotCaliDlgWorkingDone(bool bDone)
{
    if (step.value() == kManualMarks && camDevCtrl != nullptr) {
        if (bDone)
            camDevCtrl->send_mc_end();
        else
            camDevCtrl->send_mc_cancel();
    }
    StopAutoCalibration();
    if (camDevCtrl != nullptr)
        camDevCtrl->request_tracking(false);
}

void T3MainCtrl::slotSetCalibResult(int result)
{
    if (result == 0)
        showCalibrationFailedBox(languageData);
}
