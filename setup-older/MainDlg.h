#pragma once

#include "T3SetupCtrl/link/T3Types.h"
#include "setup/MainDlgBase.h"

#include <QPoint>

#include <memory>

namespace Ui {
class MainDlg;
}

// The main window of Orlim3Setup: mode, mounting, projector resolution, language, alignment view,
// calibration (auto, manual) and the versions. Which resolutions are offered, and where, follows
// the module's device type; Auto needs a chosen resolution, which the owner reads from
// eCurResolution. Built hidden; GUI thread only.
class MainDlg : public MainDlgBase {
    Q_OBJECT

public:
    // params->pLangData must outlive the window.
    MainDlg(QWidget* parent, MAIN_DLG_PARAMS* params);
    ~MainDlg() override;

    void setCondition() override;
    // Does nothing: the controls keep the form's state until the first changeUIState.
    void initialDlg();
    // Manual and the resolution group follow the connection; Auto also needs a resolution.
    void changeUIState(bool bEnable);
    // The firmware label shows the version; the resolution buttons take the layout of type
    // (type 0 leaves the layout as it is).
    void SetFWVersion(const QString& version, eDeviceType type);
    void SetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger);
    // Chooses a resolution and selects its button, without enabling or disabling Auto. 0 and any
    // value outside 1 to 3 mean none chosen and leave the buttons as they are.
    void SetResolution(eResolution resolution);

    // The chosen resolution; RESOLUTION_NONE until one is chosen. Read by the owner, written only
    // by the window.
    eResolution eCurResolution = RESOLUTION_NONE;

private slots:
    void on_pushAutoCalib_clicked();
    void on_radioResXGA_clicked();
    void on_radioResWXGA_clicked();
    void on_radioResFHD_clicked();

private:
    static const int kDeviceTypeCount = 3;  // 0 to 2
    static const int kResolutionCount = 4;  // 0 to 3

    void KeepResolutionOptionPosition();
    // Type 1: XGA, WXGA and 1080p at their form places. Type 2: WXGA and 1080p only, an XGA
    // choice becoming WXGA. Any other type: unchanged.
    void ShowResolutionOption(eDeviceType type);
    void chooseResolution(eResolution resolution);  // a resolution button was clicked

    std::unique_ptr<Ui::MainDlg> form;  // deleted before the dialog base
    // Places of the resolution buttons in groupResolution by device type and resolution; only the
    // entries that ShowResolutionOption uses are filled.
    QPoint ptResolutionPos[kDeviceTypeCount][kResolutionCount];
};
