#pragma once

#include "T3SetupCtrl/link/T3Types.h"
#include "setup/SetupOwner.h"

#include <QString>

class AlignmentDlg;
class CalibDlg;
class MainDlg;
class T3MainCtrl;

// The invisible owner of Orlim3eSetup. It loads the stored language, builds the calibration
// controller, the main window and the alignment view, wires them, turns each user request into
// a call on the controller or a value in the calibration window, and ends the program when the
// main window closes; at the end it stores the language. Built hidden by the start-up; GUI
// thread only.
class T3SetupDlg : public SetupOwner<T3MainCtrl, MainDlg, CalibDlg, AlignmentDlg> {
    Q_OBJECT

public:
    // The start-up passes no parent and false; the flag is not used. Opens no module yet.
    T3SetupDlg(QWidget* parent, bool unused);
    // Lets the module track again and closes it (through the controller), stores the language,
    // then deletes the windows. Blocks while the connection watch ends (about a second).
    ~T3SetupDlg() override;

    void initialStart() override;

    // The stored language number (1 to 24 select a language; any other value the system
    // language), or -1 when the file or the key is missing.
    static int LoadINIData();
    // Stores the language id as its number, languageId + 1; false when the file cannot be written.
    static bool SaveINIData(int languageId);

private slots:
    // From the controller.
    void slotChangeUIState(bool bEnable);
    void slotSetFWVersion(const QString& sVersion);
    void slotSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger, unsigned char lens);
    // From the main window.
    void slotStartACalibration();
    void slotStartSCalibration();
    void slotSetLens(eLens lens);
};
