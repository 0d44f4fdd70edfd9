/*
 * Builds the controller and the windows on one set of language tables and turns their signals into
 * calls on each other. The tables are loaded first, because the controller and the main window are
 * both given the pointer. Calibration starts go through endAlignmentDisplay(), which stops them
 * once the controller is gone.
 */
#include "setup/T3SetupDlg.h"

#include "T3SetupCtrl/control/AlignmentDlg.h"
#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/control/T3MainCtrl.h"
#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/OSXUtil.h"
#include "setup/ConfigIni.h"
#include "setup/MainDlg.h"

namespace {

const char* const kLanguageKey = "LanguageID";
// Brightness step of the alignment view until the user moves its slider.
constexpr int kFirstBrightnessStep = 5;

}  // namespace

T3SetupDlg::T3SetupDlg(QWidget* parent, bool)
    : SetupOwner(parent)
{
    languageData = new LanguageData;
    languageData->loadLanguageData(LoadINIData());

    buildController(this, &T3SetupDlg::slotChangeUIState, &T3SetupDlg::slotSetFWVersion, &T3SetupDlg::slotSetFWOption);

    buildMainWindow();
    connect(mainDlg, &MainDlg::sigStartACalibration, this, &T3SetupDlg::slotStartACalibration);
    connect(mainDlg, &MainDlg::sigStartSCalibration, this, &T3SetupDlg::slotStartSCalibration);
    connect(mainDlg, &MainDlg::sigSetLens, this, &T3SetupDlg::slotSetLens);

    buildAlignmentView(kFirstBrightnessStep);
}

T3SetupDlg::~T3SetupDlg()
{
    OSXUtil::changeSetting(true);
    // The controller goes before the language tables it was given. Closing the module runs nested
    // event loops, so slots of this class can still be called meanwhile.
    closeModule();
    if (languageData != nullptr) {
        SaveINIData(languageData->getLanguageId());
        delete languageData;
        languageData = nullptr;
    }
    deleteWindows();
}

void T3SetupDlg::initialStart()
{
    showMainWindowAndWatch();
}

int T3SetupDlg::LoadINIData()
{
    // The fallback -1 lies outside 1 to 24, so a first start takes the system language.
    return ConfigIni::readNumber(kLanguageKey).value_or(-1);
}

bool T3SetupDlg::SaveINIData(int languageId)
{
    // Id 0 is written as 1 and id 23 as 24; an id of -1 becomes 0, which selects no language.
    return ConfigIni::writeNumbers({{kLanguageKey, languageId + 1}});
}

void T3SetupDlg::slotChangeUIState(bool bEnable)
{
    if (mainDlg == nullptr)
        return;
    if (!bEnable) {
        hideFullScreenWindows();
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

void T3SetupDlg::slotStartACalibration()
{
    if (endAlignmentDisplay())
        mainCtrl->StartAutoCalibration();
}

void T3SetupDlg::slotStartSCalibration()
{
    if (endAlignmentDisplay())
        mainCtrl->StartSemiAutoCalibration();
}

void T3SetupDlg::slotSetLens(eLens lens)
{
    // Without a calibration window the choice is dropped, not kept for later.
    if (CalibDlg* window = calibrationWindow())
        window->lens = lens;
}
