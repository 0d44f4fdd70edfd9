#include "setup-older/MainDlg.h"

#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/LanguageSet.h"
#include "ui_MainDlg.h"

namespace {
// First entry of the language list, the same in every language.
const char* const kLanguagePlaceholder = "select";
}  // namespace

MainDlg::MainDlg(QWidget* parent, MAIN_DLG_PARAMS* params)
    : MainDlgBase(parent, params)
    , form(std::make_unique<Ui::MainDlg>())
{
    form->setupUi(this);
    setUpSharedWidgets(*form, form->labelSel);

    KeepResolutionOptionPosition();
    // Until a module is known the window offers what every module takes: WXGA and 1080p.
    ShowResolutionOption(DEVICE_TYPE_2);
}

MainDlg::~MainDlg() = default;

void MainDlg::setCondition()
{
    clearSharedTexts();
    applyDialogFont({form->textEditInfo1, form->textEditInfo3});
    applySharedTexts();
    form->groupResolution->setTitle(configText(29));
    // The languages the loader takes: with the older set, the 23 before Hebrew.
    fillLanguageList(QString::fromLatin1(kLanguagePlaceholder), programLanguageSet().languageCount);
    writeTextBoxes(false);
    setGroupBoxDirection(form->groupResolution);
}

void MainDlg::initialDlg() {}

void MainDlg::changeUIState(bool bEnable)
{
    showConnectionState(bEnable);
    form->pushManualCalib->setEnabled(bEnable);
    form->groupResolution->setEnabled(bEnable);
    form->pushAutoCalib->setEnabled(bEnable && eCurResolution != RESOLUTION_NONE);
}

void MainDlg::SetFWVersion(const QString& version, eDeviceType type)
{
    MainDlgBase::SetFWVersion(version);
    ShowResolutionOption(type);
}

void MainDlg::SetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger)
{
    showModuleOptions(ceiling, rear, finger);
}

void MainDlg::SetResolution(eResolution resolution)
{
    switch (resolution) {
    case RESOLUTION_XGA:
        form->radioResXGA->setChecked(true);
        break;
    case RESOLUTION_WXGA:
        form->radioResWXGA->setChecked(true);
        break;
    case RESOLUTION_FHD:
        form->radioResFHD->setChecked(true);
        break;
    default:
        // A selected button stays selected: the choice counts again once it is clicked.
        resolution = RESOLUTION_NONE;
        break;
    }
    eCurResolution = resolution;
}

void MainDlg::KeepResolutionOptionPosition()
{
    ptResolutionPos[DEVICE_TYPE_1][RESOLUTION_XGA] = form->radioResXGA->pos();
    ptResolutionPos[DEVICE_TYPE_1][RESOLUTION_WXGA] = form->radioResWXGA->pos();
    ptResolutionPos[DEVICE_TYPE_1][RESOLUTION_FHD] = form->radioResFHD->pos();
    // Two buttons: WXGA moves to the first place, 1080p lines up under the rear-projection box
    // (groupBasic and groupResolution share their x).
    ptResolutionPos[DEVICE_TYPE_2][RESOLUTION_WXGA] = form->radioResXGA->pos();
    ptResolutionPos[DEVICE_TYPE_2][RESOLUTION_FHD] = QPoint(form->checkRear->x(), form->radioResWXGA->y());
}

void MainDlg::ShowResolutionOption(eDeviceType type)
{
    if (type == DEVICE_TYPE_1) {
        form->radioResXGA->move(ptResolutionPos[DEVICE_TYPE_1][RESOLUTION_XGA]);
        form->radioResWXGA->move(ptResolutionPos[DEVICE_TYPE_1][RESOLUTION_WXGA]);
        form->radioResFHD->move(ptResolutionPos[DEVICE_TYPE_1][RESOLUTION_FHD]);
        form->radioResXGA->show();
        form->radioResWXGA->show();
        form->radioResFHD->show();
    } else if (type == DEVICE_TYPE_2) {
        // The type-2 module does not take XGA.
        form->radioResXGA->hide();
        form->radioResWXGA->move(ptResolutionPos[DEVICE_TYPE_2][RESOLUTION_WXGA]);
        form->radioResFHD->move(ptResolutionPos[DEVICE_TYPE_2][RESOLUTION_FHD]);
        form->radioResWXGA->show();
        form->radioResFHD->show();
        if (eCurResolution == RESOLUTION_XGA)
            SetResolution(RESOLUTION_WXGA);
    }
}

void MainDlg::chooseResolution(eResolution resolution)
{
    eCurResolution = resolution;
    form->pushAutoCalib->setEnabled(true);
}

void MainDlg::on_pushAutoCalib_clicked()
{
    emit sigStartACalibration();
}

void MainDlg::on_radioResXGA_clicked()
{
    chooseResolution(RESOLUTION_XGA);
}

void MainDlg::on_radioResWXGA_clicked()
{
    chooseResolution(RESOLUTION_WXGA);
}

void MainDlg::on_radioResFHD_clicked()
{
    chooseResolution(RESOLUTION_FHD);
}
