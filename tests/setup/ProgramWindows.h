#pragma once

// What a driven scenario finds in the running program (see ProgramDriver.cpp): its windows by
// their object names, their widgets, the controller behind them and the simulated module.
// GUI thread only.

#include "T3SetupCtrl/control/T3MainCtrl.h"
#include "simulator/SimulatedModule.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace programtest {

// The top-level widget with this object name ("MainDlg", "AlignmentDlg", "CalibDlg",
// "T3SetupDlg"), shown or not; null when there is none.
QWidget* window(const char* objectName);
inline QWidget* mainWindow()
{
    return window("MainDlg");
}

// The widget of that window with this object name; fails the calling test (and returns null)
// when there is none.
template <class W> W* widget(const char* windowName, const char* name)
{
    QWidget* top = window(windowName);
    W* found = top != nullptr ? top->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(found, nullptr) << windowName << "/" << name;
    return found;
}

// The owner's calibration controller; null when there is none.
T3MainCtrl* controller();
// The simulated newer module the program talks to; null when the program runs on real hardware.
simulator::SimulatedModule* simulatedModule();

// Time since the driver first saw the main window shown, in ms.
qint64 msSinceMainWindowShown();
void markMainWindowShown();

// Appends "key=value" to the report file of the test that started the program
// (ORLIM3_TEST_REPORT).
void reportToTest(const char* key, int value);

// The title and text of every message box shown so far (ModalBoxRecorder.cpp), one per line.
QString shownBoxes();

// A click of the main window's Close button, which ends the program.
void clickClose();

}  // namespace programtest
