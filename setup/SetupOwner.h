#pragma once

#include "T3SetupCtrl/control/Teardown.h"
#include "setup/AlignmentDisplay.h"
#include "setup/MainDlgBase.h"
#include "setup/T3SetupDlgBase.h"

#include <QImage>

class LanguageData;

// What the owners of both setup programs do alike, over each program's calibration controller,
// main window, calibration window and alignment view: building them and wiring what they share,
// passing the main window's and the alignment view's requests on to the controller or the
// calibration window, and taking it all apart. Each program's owner derives from it and adds what
// differs: its settings, its calibration starts and what the module's firmware and options change
// in its main window. The requests are connected by member pointer. GUI thread only.
template <class Controller, class MainWindow, class CalibWindow, class AlignmentView>
class SetupOwner : public T3SetupDlgBase {
public:
    LanguageData* getLanguageData() const override { return languageData; }

protected:
    explicit SetupOwner(QWidget* parent)
        : T3SetupDlgBase(parent)
    {
    }

    // What initialStart does: shows the main window with its texts and starts the connection
    // watch only now, with the single-instance lock held, so that a refused second start never
    // touches the module that the running program may be calibrating. (Each owner overrides
    // initialStart in its own source, where its classes are complete.)
    void showMainWindowAndWatch()
    {
        mainDlg->show();
        mainDlg->activateWindow();
        // The texts follow what is on screen (the newer window's tuning line), so they come after
        // the show.
        mainDlg->setCondition();
        mainDlg->initialDlg();
        mainCtrl->CreateCheckCamConnectThread();
        hide();
    }

    // The controller on the loaded language tables, as a Qt child: its live frames go to the
    // alignment view, its connection states, firmware version and option bytes to the owner's own
    // slots (their parameters differ between the programs).
    template <class Owner, class OnState, class OnVersion, class OnOptions>
    void buildController(Owner* owner, OnState onState, OnVersion onVersion, OnOptions onOptions)
    {
        mainCtrl = new Controller(nullptr, languageData);
        mainCtrl->setParent(this);
        connect(mainCtrl, &Controller::sigUpdateAlignImage, this, &SetupOwner::slotUpdateAlignImage);
        connect(mainCtrl, &Controller::sigChangeUIState, owner, onState);
        connect(mainCtrl, &Controller::sigSetFWVersion, owner, onVersion);
        connect(mainCtrl, &Controller::sigSetFWOption, owner, onOptions);
    }

    // The main window on the language tables, with the requests both programs take alike.
    void buildMainWindow()
    {
        mainDlgParams.pLangData = languageData;
        mainDlg = new MainWindow(nullptr, &mainDlgParams);
        connect(mainDlg, &MainWindow::sigStartAlignmentDisplay, this, &SetupOwner::slotStartAlignmentDisplay);
        connect(mainDlg, &MainWindow::sigStartMCalibration, this, &SetupOwner::slotStartMCalibration);
        connect(mainDlg, &MainWindow::sigSetCeiling, this, &SetupOwner::slotSetCeiling);
        connect(mainDlg, &MainWindow::sigSetRear, this, &SetupOwner::slotSetRear);
        connect(mainDlg, &MainWindow::sigSetFingerMode, this, &SetupOwner::slotSetFingerMode);
        connect(mainDlg, &MainWindow::sigClose, this, &SetupOwner::slotCloseDlg);
    }

    // The alignment view with its requests; the brightness step's codes are queued for the first
    // live frame.
    void buildAlignmentView(int firstBrightnessStep)
    {
        alignmentDlg = new AlignmentView(nullptr);
        connect(alignmentDlg, &AlignmentView::sigCamParamSend, this, &SetupOwner::slotCamParamSend);
        connect(alignmentDlg, &AlignmentView::sigStopAlignmentDisplay, this, &SetupOwner::slotStopAlignmentDisplay);
        connect(alignmentDlg, &AlignmentView::sigSetBin, this, &SetupOwner::slotSetBin);
        connect(alignmentDlg, &AlignmentView::sigCamParamSendWait, this, &SetupOwner::slotCamParamSendWait);
        alignmentDlg->initDlg(firstBrightnessStep);
    }

    // The calibration window goes first, then the controller, whose link lets the module track
    // again and closes it in nested event loops: connection states the watch queued meanwhile are
    // dropped rather than shown while the program ends.
    void closeModule()
    {
        if (mainCtrl != nullptr)
            teardown::deleteWindow(this, mainCtrl->calibDlg);
        teardown::deleteSender(this, mainCtrl);
    }

    void deleteWindows()
    {
        teardown::deleteWindow(this, mainDlg);
        teardown::deleteWindow(this, alignmentDlg);
    }

    // The module is gone: the full-screen windows would otherwise stay over the screen with
    // nothing to show.
    void hideFullScreenWindows()
    {
        if (alignmentDlg != nullptr)
            alignmentDlg->hide();
        if (CalibWindow* window = calibrationWindow())
            window->hide();
    }

    // Every calibration start first ends a running live view and closes the alignment view.
    // False once the controller is gone (the program is ending).
    bool endAlignmentDisplay()
    {
        if (mainCtrl == nullptr)
            return false;
        endAlignmentDisplayForCalibration(*mainCtrl, *alignmentDlg);
        return true;
    }

    // The controller's calibration window; null once either is gone.
    CalibWindow* calibrationWindow() const { return mainCtrl != nullptr ? mainCtrl->calibDlg : nullptr; }

    // From the controller.
    void slotUpdateAlignImage(const QImage& image)
    {
        if (alignmentDlg != nullptr)
            alignmentDlg->updateAlignmentImage(image);
    }

    // From the main window.
    void slotStartAlignmentDisplay()
    {
        if (mainCtrl != nullptr)
            startAlignmentDisplay(*mainCtrl, *alignmentDlg);
    }
    void slotStartMCalibration()
    {
        if (endAlignmentDisplay())
            mainCtrl->StartManualCalibration();
    }
    void slotSetCeiling(bool bcheck)
    {
        if (CalibWindow* window = calibrationWindow())
            window->ceiling = bcheck ? 1 : 0;
    }
    void slotSetRear(bool bcheck)
    {
        if (CalibWindow* window = calibrationWindow())
            window->rear = bcheck ? 1 : 0;
    }
    void slotSetFingerMode(bool bcheck)
    {
        if (mainCtrl != nullptr)
            mainCtrl->SetFingerMode(bcheck ? 1 : 0);
    }

    // From the alignment view.
    void slotCamParamSend(int address, int value)
    {
        if (mainCtrl != nullptr)
            mainCtrl->CamParamSend(address, value);
    }
    void slotStopAlignmentDisplay()
    {
        if (mainCtrl != nullptr)
            stopAlignmentDisplay(*mainCtrl, *alignmentDlg);
    }
    void slotSetBin(int mode)
    {
        if (mainCtrl != nullptr)
            mainCtrl->SetSendFrameBin(mode);
    }
    void slotCamParamSendWait(unsigned short gain, unsigned int exposure)
    {
        if (mainCtrl != nullptr)
            mainCtrl->CamParamSendWait(gain, exposure);
    }

    // Qt child, deleted first, as it closes the module. Nulled before it is deleted: the main
    // window can still send while the controller closes the module in nested event loops.
    Controller* mainCtrl = nullptr;
    LanguageData* languageData = nullptr;  // owned by the derived owner, which loads it first
    MainWindow* mainDlg = nullptr;
    MAIN_DLG_PARAMS mainDlgParams{};  // handed to the main window, which keeps its address
    AlignmentView* alignmentDlg = nullptr;
};
