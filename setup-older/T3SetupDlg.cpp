#include "setup-older/T3SetupDlg.h"

#include "T3SetupCtrl/link/LanguageData.h"
#include "setup-older/AlignmentDlg.h"
#include "setup-older/CalibDlg.h"
#include "setup-older/MainDlg.h"
#include "setup-older/control/T3MainCtrl.h"
#include "setup/ConfigIni.h"

namespace {

const char* const kLanguageKey = "LanguageID";
const char* const kResolutionKey = "Resolution";
// Brightness step of the alignment view until the user moves its slider.
constexpr int kFirstBrightnessStep = 5;

}  // namespace

T3SetupDlg::T3SetupDlg(QWidget* parent, bool)
    : SetupOwner(parent)
{
    // The stored resolution is only the main window's first choice; the window keeps the current one.
    eResolution resolution = RESOLUTION_NONE;
    languageData = new LanguageData;
    languageData->loadLanguageData(LoadINIData(&resolution));

    buildController(this, &T3SetupDlg::slotChangeUIState, &T3SetupDlg::slotSetFWVersion, &T3SetupDlg::slotSetFWOption);

    buildMainWindow();
    connect(mainDlg, &MainDlg::sigStartACalibration, this, &T3SetupDlg::slotStartACalibration);
    mainDlg->SetResolution(resolution);

    // Queues the step's gain and exposure for the first live frame.
    buildAlignmentView(kFirstBrightnessStep);
}

T3SetupDlg::~T3SetupDlg()
{
    closeModule();
    if (languageData != nullptr) {
        SaveINIData(languageData->getLanguageId(), mainDlg->eCurResolution);
        delete languageData;
        languageData = nullptr;
    }
    deleteWindows();
}

void T3SetupDlg::initialStart()
{
    showMainWindowAndWatch();
}

int T3SetupDlg::LoadINIData(eResolution* resolution)
{
    const int stored = ConfigIni::readNumber(kResolutionKey).value_or(RESOLUTION_NONE);
    *resolution =
        stored >= RESOLUTION_XGA && stored <= RESOLUTION_FHD ? static_cast<eResolution>(stored) : RESOLUTION_NONE;
    return ConfigIni::readNumber(kLanguageKey).value_or(-1);
}

bool T3SetupDlg::SaveINIData(int languageId, eResolution resolution)
{
    return ConfigIni::writeNumbers({{kLanguageKey, languageId + 1}, {kResolutionKey, resolution}});
}

void T3SetupDlg::slotChangeUIState(bool bEnable)
{
    if (mainDlg == nullptr)
        return;
    // The older program leaves the Dock and the menu bar alone.
    if (!bEnable)
        hideFullScreenWindows();
    mainDlg->changeUIState(bEnable);
}

void T3SetupDlg::slotSetFWVersion(const QString& sVersion, eDeviceType device)
{
    if (mainDlg != nullptr)
        mainDlg->SetFWVersion(sVersion, device);
}

void T3SetupDlg::slotSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger)
{
    if (mainDlg != nullptr)
        mainDlg->SetFWOption(ceiling, rear, finger);
}

void T3SetupDlg::slotStartACalibration()
{
    // The choice in the window at this moment, not the one read at start.
    if (endAlignmentDisplay())
        mainCtrl->StartAutoCalibration(mainDlg->eCurResolution);
}
