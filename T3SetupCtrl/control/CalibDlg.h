#pragma once

#include "T3SetupCtrl/control/CalibDlgBase.h"

#include <memory>

namespace Ui {
class CalibDlg;
}

// The touch check is armed: the calibration window reports the next released touch and clears
// it. The controller sets it before each test touch and clears it on its time-out. GUI thread only.
extern bool g_bGetTouchEvent;

// Orlim3eSetup's calibration window on the leftmost screen: the 20-mark auto layout and its
// pattern of discs and markers, the 16-mark manual layout, the tuning order, the instruction
// screen, Delete and Backspace to step back, the hidden Cancel and Left buttons, and the touches of
// the touch check. Created hidden by the controller, which connects its signals directly.
// The program links the picture resources (setup_picture_resources). GUI thread only.
class CalibDlg : public CalibDlgBase {
    Q_OBJECT

public:
    // lang is shared and not owned.
    CalibDlg(QWidget* parent, LanguageData* lang);
    ~CalibDlg() override;

    eLens lens = LENS_NONE;  // written by the owner, read by the controller for every calibration
    int tableMode = 0;       // point-offset table mode handed to the engine; stays 0

    // Readies the hidden window for a calibration in the given mode on the leftmost screen. Call
    // it before a layout operation, which lays out in the window's size.
    void InitialSetupParams(eCALB_DLG_MODE mode);
    // Lays out the 20 auto marks, row by row; the pen marker is hidden.
    void InitialACalibration();
    // Lays out the 16 manual marks, column by column; the pen marker is shown on mark 0.
    void InitialMCalibration();
    // Lays out the 20 auto positions column by column (the tuning order); marker shown on mark 0.
    void InitialSCalibration();
    // Hides the Cancel and Left buttons.
    void hideButtons();

    void decCount();
    // The number of marks of the manual stage.
    void setMaxCount(int maxCount);
    // Moves the pen marker from mark count + 1 back to mark count in 400 ms; back from beyond the
    // last mark, it shows the marker on the last mark again.
    void setMCPrevAnimation();

signals:
    // Delete, Backspace or the Left button: step back one mark (also on mark 0).
    void sigMCPrevStepPointer();
    // A touch point was released while the touch check was armed; global screen pixels.
    void sigTouchEvent(int x, int y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    int markLimit() const override;
    void paintManualScreen(QPainter& painter) override;
    void paintPattern(QPainter& painter) override;
    void markKeyPressed(int key) override;

private slots:
    void on_pushButton_clicked();
    void on_pushButtonLeft_clicked();

private:
    void InitialCalibration(bool autoLayout);

    std::unique_ptr<Ui::CalibDlg> ui;
    int m_maxCount = 0;
    double m_dpiRatio = 1.0;
};
