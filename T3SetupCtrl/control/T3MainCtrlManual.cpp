// The manual calibration of T3MainCtrl and the manual stage of a tuning run: the marks stepped
// through with the module's answers, the module's points fitted, the parameters sent (with the
// point offsets of a tuning run, which become the previous point-offset record), the end of a
// run by the module's manual answer to the parameters, and the user's cancel of any run.
#include "T3SetupCtrl/control/T3MainCtrl.h"

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/control/ManualMarkStepping.h"
#include "T3SetupCtrl/control/SortPointMaps.h"
#include "T3SetupCtrl/engine/AutoCalibration.h"
#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/OSXUtil.h"

#include <algorithm>
#include <optional>

using namespace ModuleProtocol;

namespace {

// Wait after CMD_MC_START in ms: the module takes that long to enter its manual stage.
constexpr int kManualStageSettleMs = 200;

// A window point as the pattern's ids are turned by the mounting: mirrored left to right when
// ceiling xor rear, top to bottom with ceiling, about the pixel centres of a w x h window.
Point2D32f turnedLikeTheIds(Point2D32f p, int ceiling, int rear, int w, int h)
{
    if (ceiling != rear)
        p.x = static_cast<float>(w - 1) - p.x;
    if (ceiling != 0)
        p.y = static_cast<float>(h - 1) - p.y;
    return p;
}

}  // namespace

void T3MainCtrl::StartManualCalibration()
{
    if (deviceType == DEVICE_NONE || calibDlg == nullptr || camDevCtrl == nullptr)
        return;
    beginRun();
    OSXUtil::changeSetting(false);
    camDevCtrl->SetDeviceType(deviceType, calibDlg->lens);
    semiAuto = false;
    semiAutoFellBack = false;

    calibDlg->InitialSetupParams(CALB_DLG_MANUAL);
    calibDlg->InitialMCalibration();
    calibDlg->setCount(0);
    calibDlg->setMaxCount(MAX_CORNERS_WIDE_MC);
    calibDlg->setMCDoneflag(false);
    startModuleManualStage();
}

void T3MainCtrl::startSemiAutoManualStage()
{
    if (calibDlg == nullptr || camDevCtrl == nullptr)
        return;
    // The auto stage's run ends here (window hidden, Dock and menu bar restored); the manual
    // stage is told apart from it.
    beginRun();
    calibDlg->InitialSetupParams(CALB_DLG_MANUAL);
    calibDlg->InitialSCalibration();
    calibDlg->setCount(0);
    calibDlg->setMaxCount(MAX_CORNERS_WIDE_AC);
    calibDlg->setMCDoneflag(false);
    startModuleManualStage();
}

void T3MainCtrl::startModuleManualStage()
{
    if (!calibrationRun.continuesAfter([this] { calibDlg->calDlgShow(); }))
        return;
    // The step is 3 before the waits, so mark events during them are already taken as marks. A
    // cancel during a wait ends the run: nothing more goes to the module after CMD_MC_CANCEL.
    step.enter(kManualMarks);
    camDevCtrl->send_mc_start();
    if (!calibrationRun.continuesAfterWait(kManualStageSettleMs))
        return;
    camDevCtrl->request_set_image_reverse(0);
    if (!calibrationRun.continuesAfterWait(kImageReverseSettleMs))
        return;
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

void T3MainCtrl::slotMCPrevStepPointer()
{
    if (step.value() != kManualMarks || calibDlg == nullptr || calibDlg->getCount() == 0)
        return;
    calibDlg->setMCNext(true);
    calibDlg->setMCDoneflag(false);
    calibDlg->decCount();
    calibDlg->setMCPrevAnimation();
    // Taken as the mark end of the new current mark with the next flag set: the module is asked
    // for that mark again.
    int mark = calibDlg->getCount();
    slotMCNextStep(&mark, static_cast<int>(sizeof mark));
}

void T3MainCtrl::slotMCNextStep(int* buf, int len)
{
    if (calibDlg == nullptr || camDevCtrl == nullptr || buf == nullptr)
        return;
    switch (step.value()) {
    case kManualMarks: {
        // Every answer in this step is a mark end, whatever its length.
        const int markCount = semiAuto ? MAX_CORNERS_WIDE_AC : MAX_CORNERS_WIDE_MC;
        const std::optional<mark_stepping::MarkEnd> end =
            mark_stepping::markEnded(*calibDlg, calibrationRun, markCount, buf[0]);
        if (!end)
            break;
        if (end->kind == mark_stepping::MarkEnd::AllMarksDone) {
            step.enter(kManualPoints);
            camDevCtrl->send_mc_get_input_point();
        } else {
            camDevCtrl->send_mc_pattern_start(end->mark);
        }
        break;
    }
    case kManualPoints:
        takeManualPoints(buf, len);
        break;
    case kParametersSent:
        // The module answered the parameters with a manual report: the run ends without a
        // touch check.
        StopAutoCalibration();
        slotSetCalibResult(g_val.nCalibResult);
        break;
    default:
        break;
    }
}

const int* T3MainCtrl::GetMCSortPointMap(bool semiAutoRun, int ceiling, int rear) const
{
    const std::optional<sort_maps::Family> family = sort_maps::familyOf(semiAutoRun, MAX_CORNERS_WIDE_MC);
    return family ? sort_maps::sortMapOf(*family, ceiling, rear) : nullptr;
}

void T3MainCtrl::takeManualPoints(const int* buf, int len)
{
    if (len != kInputPointLength)
        return;
    clear_mc_result();
    const int ceiling = calibDlg->ceiling;
    const int rear = calibDlg->rear;
    const int* map = GetMCSortPointMap(semiAuto, ceiling, rear);
    // Neither a known mounting nor a known grid: the run waits until the user cancels it.
    if (map == nullptr)
        return;
    const int markCount = std::min(semiAuto ? MAX_CORNERS_WIDE_AC : MAX_CORNERS_WIDE_MC, kMaxPointOffsets);

    int width = 0;
    int height = 0;
    calibDlg->getWindowSize(&width, &height);
    // The module's points by mark index, paired by the map with the marks in row order, and each
    // fitted against the place of the mark that was pressed for it, turned as the mounting turns
    // the pattern's ids. The marks at the turned grid places would miss that by two thirds of a
    // pixel in each turned axis: the manual marks lie a third of a pixel off their grid.
    const auto* points = reinterpret_cast<const unsigned char*>(buf);
    const Point2D32f* corners = calibDlg->getCornersWPtr();
    Point2D32f windowPoints[kMaxMarks];
    for (int i = 0; i < markCount; ++i) {
        const unsigned char* pair = points + 8 * map[i];
        g_val.asCenterOfPatternsTwk[i] = CvPointF(readF32(pair), readF32(pair + 4));
        windowPoints[i] = turnedLikeTheIds(corners[map[i]], ceiling, rear, width, height);
    }
    const eLens lens = calibDlg->lens;
    setCalibInformation(windowPoints, markCount, ceiling, rear, width, height, lens, 0, nullptr, nFwVersion,
                        calibDlg->tableMode);
    double params[kCalibParamCount] = {};
    if (semiAuto)
        SC_CallCalcCalibParameter(nullptr, params);
    else
        MC_CallCalcCalibParameter(params);

    if (g_val.nCalibResult == 0) {
        camDevCtrl->send_mc_cancel();
        StopAutoCalibration();
        slotSetCalibResult(0);
        return;
    }
    const int yThreshold = calcYThreshold(params, width, height);
    if (!semiAuto) {
        camDevCtrl->send_set_calib_parameter(params, ceiling, rear, width, height, lens, 0, false, 0, nullptr, true,
                                             yThreshold, yThreshold, nFwVersion);
        step.enter(kParametersSent);
        return;
    }

    // How far the pen position the module saw lies from the centre the auto stage recognised
    // for the same mark.
    float offsets[2 * kMaxPointOffsets] = {};
    for (int i = 0; i < markCount; ++i) {
        g_val.asPointTweak[i] = g_val.asCenterOfPatternsTwk[i] - g_val.asCenterOfPatternsOrg[i];
        offsets[2 * i] = g_val.asPointTweak[i].x;
        offsets[2 * i + 1] = g_val.asPointTweak[i].y;
    }
    camDevCtrl->send_set_calib_parameter(params, ceiling, rear, width, height, lens, 0, true, markCount, offsets, true,
                                         yThreshold, yThreshold, nFwVersion);

    prevTweak.nScreenWidth = static_cast<int16_t>(width);
    prevTweak.nScreenHeight = static_cast<int16_t>(height);
    prevTweak.bCeilingMount = static_cast<uint8_t>(ceiling);
    prevTweak.bRearScreen = static_cast<uint8_t>(rear);
    prevTweak.eLensType = static_cast<uint8_t>(lens);
    prevTweak.bEnvReserved = 0;
    prevTweak.nPointTweak = markCount;
    std::fill(std::begin(prevTweak.asPointTweak), std::end(prevTweak.asPointTweak), CvPointF());
    std::copy_n(g_val.asPointTweak, markCount, prevTweak.asPointTweak);
    step.enter(kParametersSent);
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
