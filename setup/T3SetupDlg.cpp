#include "setup/T3SetupDlg.h"

#include "T3SetupCtrl/control/AlignmentDlg.h"
#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/control/T3MainCtrl.h"
#include "T3SetupCtrl/control/Teardown.h"
#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/OSXUtil.h"
#include "setup/AlignmentDisplay.h"
#include "setup/ConfigIni.h"
#include "setup/MainDlg.h"


namespace {

const char* const kLanguageKey = "LanguageID";
// Brightness step of the alignment view until the user moves its slider.
constexpr int kFirstBrightnessStep = 5;

}  // namespace

T3SetupDlg::T3SetupDlg(QWidget* parent, bool)
    : T3SetupDlgBase(parent)
{
    languageData = new LanguageData;
    languageData->loadLanguageData(LoadINIData());

    mainCtrl = new T3MainCtrl(nullptr, languageData);
    mainCtrl->setParent(this);
    connect(mainCtrl, &T3MainCtrl::sigUpdateAlignImage, this, &T3SetupDlg::slotUpdateAlignImage);
    connect(mainCtrl, &T3MainCtrl::sigChangeUIState, this, &T3SetupDlg::slotChangeUIState);
    connect(mainCtrl, &T3MainCtrl::sigSetFWVersion, this, &T3SetupDlg::slotSetFWVersion);
    connect(mainCtrl, &T3MainCtrl::sigSetFWOption, this, &T3SetupDlg::slotSetFWOption);

    mainDlgParams.pLangData = languageData;
    mainDlg = new MainDlg(nullptr, &mainDlgParams);
    connect(mainDlg, &MainDlg::sigStartAlignmentDisplay, this, &T3SetupDlg::slotStartAlignmentDisplay);
    connect(mainDlg, &MainDlg::sigStartACalibration, this, &T3SetupDlg::slotStartACalibration);
    connect(mainDlg, &MainDlg::sigStartMCalibration, this, &T3SetupDlg::slotStartMCalibration);
    connect(mainDlg, &MainDlg::sigStartSCalibration, this, &T3SetupDlg::slotStartSCalibration);
    connect(mainDlg, &MainDlg::sigSetCeiling, this, &T3SetupDlg::slotSetCeiling);
    connect(mainDlg, &MainDlg::sigSetRear, this, &T3SetupDlg::slotSetRear);
    connect(mainDlg, &MainDlg::sigSetFingerMode, this, &T3SetupDlg::slotSetFingerMode);
    connect(mainDlg, &MainDlg::sigSetLens, this, &T3SetupDlg::slotSetLens);
    connect(mainDlg, &MainDlg::sigClose, this, &T3SetupDlg::slotCloseDlg);

    alignmentDlg = new AlignmentDlg(nullptr);
    connect(alignmentDlg, &AlignmentDlg::sigCamParamSend, this, &T3SetupDlg::slotCamParamSend);
    connect(alignmentDlg, &AlignmentDlg::sigStopAlignmentDisplay, this, &T3SetupDlg::slotStopAlignmentDisplay);
    connect(alignmentDlg, &AlignmentDlg::sigSetBin, this, &T3SetupDlg::slotSetBin);
    connect(alignmentDlg, &AlignmentDlg::sigCamParamSendWait, this, &T3SetupDlg::slotCamParamSendWait);
    // Queues the step's gain for the first live frame.
    alignmentDlg->initDlg(kFirstBrightnessStep);
}

T3SetupDlg::~T3SetupDlg()
{
    OSXUtil::changeSetting(true);

    if (mainCtrl != nullptr)
        teardown::deleteWindow(this, mainCtrl->calibDlg);
    // Closing the module waits in nested event loops: connection states the watch queued are
    // dropped rather than shown while the program ends.
    teardown::deleteSender(this, mainCtrl);

    if (languageData != nullptr) {
        SaveINIData(languageData->getLanguageId());
        delete languageData;
        languageData = nullptr;
    }

    teardown::deleteWindow(this, mainDlg);
    teardown::deleteWindow(this, alignmentDlg);
}

void T3SetupDlg::initialStart()
{
    mainDlg->show();
    mainDlg->activateWindow();
    // The texts follow what is on screen (the tuning line), so they come after the show.
    mainDlg->setCondition();
    mainDlg->initialDlg();
    mainCtrl->CreateCheckCamConnectThread();
    hide();
}

LanguageData* T3SetupDlg::getLanguageData() const
{
    return languageData;
}

int T3SetupDlg::LoadINIData()
{
    return ConfigIni::readNumber(kLanguageKey).value_or(-1);
}

bool T3SetupDlg::SaveINIData(int languageId)
{
    return ConfigIni::writeNumbers({{kLanguageKey, languageId + 1}});
}

void T3SetupDlg::slotUpdateAlignImage(const QImage& image)
{
    if (alignmentDlg != nullptr)
        alignmentDlg->updateAlignmentImage(image);
}

void T3SetupDlg::slotChangeUIState(bool bEnable)
{
    if (mainDlg == nullptr)
        return;
    if (!bEnable) {
        // The full-screen windows would otherwise stay over the screen with nothing to show.
        if (alignmentDlg != nullptr)
            alignmentDlg->hide();
        if (CalibDlg* window = calibrationWindow())
            window->hide();
        OSXUtil::changeSetting(true);
    }
    mainDlg->changeUIState(bEnable);
}

void T3SetupDlg::slotSetFWVersion(const QString& sVersion)
{
    if (mainDlg != nullptr)
        mainDlg->SetFWVersion(sVersion);
}

void T3SetupDlg::slotSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger, unsigned char lens)
{
    if (mainDlg != nullptr)
        mainDlg->SetFWOption(ceiling, rear, finger, lens);
}

void T3SetupDlg::slotStartAlignmentDisplay()
{
    if (mainCtrl != nullptr)
        startAlignmentDisplay(*mainCtrl, *alignmentDlg);
}

void T3SetupDlg::slotStartACalibration()
{
    if (endAlignmentDisplay())
        mainCtrl->StartAutoCalibration();
}

void T3SetupDlg::slotStartMCalibration()
{
    if (endAlignmentDisplay())
        mainCtrl->StartManualCalibration();
}

void T3SetupDlg::slotStartSCalibration()
{
    if (endAlignmentDisplay())
        mainCtrl->StartSemiAutoCalibration();
}

void T3SetupDlg::slotSetCeiling(bool bcheck)
{
    if (CalibDlg* window = calibrationWindow())
        window->ceiling = bcheck ? 1 : 0;
}

void T3SetupDlg::slotSetRear(bool bcheck)
{
    if (CalibDlg* window = calibrationWindow())
        window->rear = bcheck ? 1 : 0;
}

void T3SetupDlg::slotSetFingerMode(bool bcheck)
{
    if (mainCtrl != nullptr)
        mainCtrl->SetFingerMode(bcheck ? 1 : 0);
}

void T3SetupDlg::slotSetLens(eLens lens)
{
    if (CalibDlg* window = calibrationWindow())
        window->lens = lens;
}

void T3SetupDlg::slotCamParamSend(int address, int value)
{
    if (mainCtrl != nullptr)
        mainCtrl->CamParamSend(address, value);
}

void T3SetupDlg::slotStopAlignmentDisplay()
{
    if (mainCtrl != nullptr)
        stopAlignmentDisplay(*mainCtrl, *alignmentDlg);
}

void T3SetupDlg::slotSetBin(int mode)
{
    if (mainCtrl != nullptr)
        mainCtrl->SetSendFrameBin(mode);
}

void T3SetupDlg::slotCamParamSendWait(unsigned short gain, unsigned int exposure)
{
    if (mainCtrl != nullptr)
        mainCtrl->CamParamSendWait(gain, exposure);
}

bool T3SetupDlg::endAlignmentDisplay()
{
    if (mainCtrl == nullptr)
        return false;
    endAlignmentDisplayForCalibration(*mainCtrl, *alignmentDlg);
    return true;
}

CalibDlg* T3SetupDlg::calibrationWindow() const
{
    return mainCtrl != nullptr ? mainCtrl->calibDlg : nullptr;
}
