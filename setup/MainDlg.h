#pragma once

#include "T3SetupCtrl/link/T3Types.h"
#include "setup/MainDlgBase.h"

#include <QPoint>

#include <memory>

namespace Ui {
class MainDlg;
}

// The main window of Orlim3eSetup: mode, mounting, lens, language, alignment view, calibration
// (auto, tuning, manual) and the versions. Each user action becomes a signal for the owner; the
// owner hands in the connection state, the firmware version and the module's option bytes.
// Built hidden; GUI thread only.
class MainDlg : public MainDlgBase {
    Q_OBJECT

public:
    // params->pLangData must outlive the window.
    MainDlg(QWidget* parent, MAIN_DLG_PARAMS* params);
    ~MainDlg() override;

    void setCondition() override;
    void initialDlg();  // every control but Close disabled until the module is connected
    void changeUIState(bool bEnable);
    // The options the module reported; a lens byte above 4 leaves the lens as it is.
    void SetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger, unsigned char lens);
    // Selects a lens as if the module had reported it; a lens the list does not offer becomes 0.
    void SetLens(eLens lens);

signals:
    void sigStartSCalibration();
    void sigSetLens(eLens lens);

private slots:
    void on_pushAutoCalib_clicked();
    void on_comboLens_currentIndexChanged(int index);
    void on_comboLens_highlighted(int index);

private:
    // Places of the calibration controls, in ptCalibButtonPos.
    enum CalibButtonPlace { AutoOfThree, TuningOfThree, ManualOfThree, AutoOfTwo, ManualOfTwo, PlaceCount };

    void KeepCalibButtonPosition();
    // Auto, tuning box and Manual for lenses 1 to 3; Auto and Manual alone for any other lens.
    void ShowCalibButton(eLens lens);
    void enableCalibControls(bool enable);

    std::unique_ptr<Ui::MainDlg> form;  // deleted before the dialog base
    bool bInSetCondition = false;       // the lens list handler ignores the refill
    int nLensIndex = 0;                 // current entry of the lens list
    eLens eCurLens = LENS_3;
    QPoint ptCalibButtonPos[PlaceCount];
};
