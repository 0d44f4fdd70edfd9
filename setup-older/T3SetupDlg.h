#pragma once

#include "T3SetupCtrl/link/T3Types.h"
#include "setup/SetupOwner.h"

#include <QString>

class AlignmentDlg;
class CalibDlg;
class MainDlg;
class T3MainCtrl;

// The invisible owner of Orlim3Setup. It loads the stored language and projector resolution,
// builds the calibration controller, the main window and the alignment view, wires them, turns
// each user request into a call on the controller or a value in the calibration window, and ends
// the program when the main window closes; at the end it stores the language and the resolution
// chosen in the main window. Built hidden by the start-up; GUI thread only.
class T3SetupDlg : public SetupOwner<T3MainCtrl, MainDlg, CalibDlg, AlignmentDlg> {
    Q_OBJECT

public:
    // The start-up passes no parent and false; the flag is not used. Opens no module: the
    // connection watch starts only in initialStart, once this program holds the lock.
    T3SetupDlg(QWidget* parent, bool unused);
    // Lets the module track again and closes it (through the controller), stores the language
    // and the resolution, then deletes the windows. Blocks while the connection watch ends.
    ~T3SetupDlg() override;

    void initialStart() override;

    // The stored language number (1 to 23 select a language; any other value the system
    // language), or -1 when the file or the key is missing; sets `resolution` to the stored
    // projector resolution, RESOLUTION_NONE unless it is 1 to 3.
    static int LoadINIData(eResolution* resolution);
    // Stores the language id as its number, languageId + 1, and the resolution; false when the
    // file cannot be written.
    static bool SaveINIData(int languageId, eResolution resolution);

private slots:
    // From the controller.
    void slotChangeUIState(bool bEnable);
    void slotSetFWVersion(const QString& sVersion, eDeviceType device);
    void slotSetFWOption(unsigned char ceiling, unsigned char rear, unsigned char finger);
    // From the main window.
    void slotStartACalibration();
};
