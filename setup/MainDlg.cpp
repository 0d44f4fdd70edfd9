/*
 * Turns the user's actions into signals and shows the module's lens, with texts in the current
 * language. A lens arrives from the module through SetFWOption or from the user through the list;
 * both paths set eCurLens and nLensIndex, emit sigSetLens, place the calibration controls and end
 * in setCondition. That call empties and refills the list, so the selected row is kept in
 * nLensIndex and bInSetCondition mutes the list handler meanwhile.
 */
#include "setup/MainDlg.h"

#include "T3SetupCtrl/link/LanguageData.h"
#include "ui_MainDlg.h"

MainDlg::MainDlg(QWidget* parent, MAIN_DLG_PARAMS* params)
    : MainDlgBase(parent, params)
    , form(std::make_unique<Ui::MainDlg>())
{
    form->setupUi(this);
    setUpSharedWidgets(*form, form->labelSel_1);
    form->pushClearEEPROM->hide();

    eCurLens = LENS_NONE;
    // Must run before the first ShowCalibButton, which moves the controls and would lose the
    // places the form gave them.
    KeepCalibButtonPosition();
    ShowCalibButton(LENS_3);
    // Until the module reports its lens, calibration follows lens 3 while the list shows its
    // placeholder.
    eCurLens = LENS_3;
    bInSetCondition = false;
}

// Defined here, where Ui::MainDlg is a complete type, as unique_ptr needs to delete it.
MainDlg::~MainDlg() = default;

void MainDlg::setCondition()
{
    // Clearing the list and adding its first entry both change the current index; unguarded, the
    // handler would overwrite the chosen lens and call back into here.
    bInSetCondition = true;
    clearSharedTexts();
    form->comboLens->clear();

    applyDialogFont(childWidgetsAndGroupContents());
    applySharedTexts();
    form->groupLens->setTitle(configText(25));
    form->labelSel_2->setText(configText(24));
    form->checkSemiAutoCalib->setText(configText(30));

    const QString placeholder = QStringLiteral("-- ") + configText(24) + QStringLiteral(" --");
    // Each entry carries its lens value, so row and lens may differ: lens 3 sits in row 1.
    form->comboLens->addItem(placeholder, int(LENS_NONE));
    form->comboLens->addItem(configText(18), int(LENS_3));
    form->comboLens->setCurrentIndex(nLensIndex);
    fillLanguageList(placeholder, LANG_COUNT);

    // The tuning line belongs to the tuning box: it is there only while the box is on screen.
    writeTextBoxes(form->checkSemiAutoCalib->isVisible());
    setGroupBoxDirection(form->groupLens);
    bInSetCondition = false;
}

void MainDlg::initialDlg()
{
    changeUIState(false);
}

void MainDlg::changeUIState(bool bEnable)
{
    showConnectionState(bEnable);
    form->labelSel_2->setEnabled(bEnable);
    form->comboLens->setEnabled(bEnable);
    // While the placeholder is selected, the calibration controls stay disabled even with a module
    // connected.
    enableCalibControls(bEnable && eCurLens != LENS_NONE);
}

void MainDlg::SetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger, unsigned char lens)
{
    showModuleOptions(ceiling, rear, finger);
    if (lens <= LENS_4)
        SetLens(static_cast<eLens>(lens));
}

void MainDlg::SetLens(eLens lens)
{
    nLensIndex = 0;
    eCurLens = LENS_NONE;
    for (int i = 1; i < form->comboLens->count(); ++i) {
        if (form->comboLens->itemData(i).toInt() == lens) {
            eCurLens = lens;
            nLensIndex = i;
            break;
        }
    }
    // A changed selection runs the list handler first, to the same effect.
    form->comboLens->setCurrentIndex(nLensIndex);
    // An unchanged index emits no signal, so the handler's steps are carried out here as well.
    enableCalibControls(eCurLens != LENS_NONE);
    emit sigSetLens(eCurLens);
    ShowCalibButton(eCurLens);
    // Comes after ShowCalibButton, since the text boxes depend on whether the tuning box is
    // visible.
    setCondition();
}

void MainDlg::KeepCalibButtonPosition()
{
    ptCalibButtonPos[AutoOfThree] = form->pushAutoCalib->pos();
    ptCalibButtonPos[TuningOfThree] = form->checkSemiAutoCalib->pos();
    ptCalibButtonPos[ManualOfThree] = form->pushManualCalib->pos();
    // Two controls sit symmetric in the group, Auto moved inwards by 60 pixels.
    const int autoX = ptCalibButtonPos[AutoOfThree].x() + 60;
    ptCalibButtonPos[AutoOfTwo] = QPoint(autoX, ptCalibButtonPos[AutoOfThree].y());
    // Manual mirrors Auto: in a group 400 wide, with Auto at x 20 and Manual 100 wide, autoX is 80
    // and Manual goes to 220, which leaves 80 on its right.
    ptCalibButtonPos[ManualOfTwo] =
        QPoint(form->groupCalib->width() - autoX - form->pushManualCalib->width(), ptCalibButtonPos[ManualOfThree].y());
}

void MainDlg::ShowCalibButton(eLens lens)
{
    form->pushAutoCalib->hide();
    form->pushManualCalib->hide();
    form->checkSemiAutoCalib->hide();
    if (lens >= LENS_1 && lens <= LENS_3) {
        form->pushAutoCalib->move(ptCalibButtonPos[AutoOfThree]);
        form->checkSemiAutoCalib->move(ptCalibButtonPos[TuningOfThree]);
        form->pushManualCalib->move(ptCalibButtonPos[ManualOfThree]);
        form->pushAutoCalib->show();
        form->checkSemiAutoCalib->show();
        form->pushManualCalib->show();
    } else {
        form->pushAutoCalib->move(ptCalibButtonPos[AutoOfTwo]);
        form->pushManualCalib->move(ptCalibButtonPos[ManualOfTwo]);
        form->pushAutoCalib->show();
        form->pushManualCalib->show();
    }
}

void MainDlg::enableCalibControls(bool enable)
{
    form->pushAutoCalib->setEnabled(enable);
    form->pushManualCalib->setEnabled(enable);
    form->checkSemiAutoCalib->setEnabled(enable);
}

void MainDlg::on_pushAutoCalib_clicked()
{
    if (!form->checkSemiAutoCalib->isChecked()) {
        emit sigStartACalibration();
        return;
    }
    // The owner runs the tuning inside this emit; the next press is a plain auto calibration
    // unless the box is ticked again.
    emit sigStartSCalibration();
    form->checkSemiAutoCalib->setChecked(false);
}

void MainDlg::on_comboLens_currentIndexChanged(int index)
{
    if (index < 0 || bInSetCondition)
        return;
    eCurLens = static_cast<eLens>(form->comboLens->itemData(index).toInt());
    nLensIndex = index;
    enableCalibControls(eCurLens != LENS_NONE);
    emit sigSetLens(eCurLens);
    ShowCalibButton(eCurLens);
    setCondition();
}

// Moving over the entries changes nothing; a lens is taken only when the current index changes.
void MainDlg::on_comboLens_highlighted(int) {}
