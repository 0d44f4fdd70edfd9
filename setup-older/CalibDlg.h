#pragma once

#include "T3SetupCtrl/control/CalibDlgBase.h"

#include <memory>

namespace Ui {
class CalibDlg;
}

// Orlim3Setup's calibration window on the leftmost of the first two screens: the mark layouts of
// the module's device type, the pattern of black discs in two sizes, the manual-mark screen with
// two instruction texts, and F3 (accept the mark), F4 and F5 (start and erase the done arcs). It
// has no buttons, no stepping back and no touch input; the manual stage has MAX_CORNERS_WIDE_MC
// marks. Created hidden by the controller, which connects its signals directly. The program links
// the picture resources (setup_picture_resources). GUI thread only.
class CalibDlg : public CalibDlgBase {
    Q_OBJECT

public:
    // The done arcs' rectangles in marker pixels: the picture's rings, one pixel further right.
    static constexpr pen_marker::ArcRects kDoneArcs = {
        QRectF(20.0, 19.0, 74.5, 74.5),
        QRectF(32.0, 31.0, 51.0, 51.0),
        QRectF(44.2, 43.2, 26.0, 26.0),
    };

    // lang is shared and not owned.
    CalibDlg(QWidget* parent, LanguageData* lang);
    ~CalibDlg() override;

    // The module's type, which picks the layouts and the pattern; set before InitialSetupParams.
    void SetDeviceType(eDeviceType type);
    // Readies the hidden window for a calibration in the given mode. Call it before a layout
    // operation, which lays out in the window's size.
    void InitialSetupParams(eCALB_DLG_MODE mode);
    // Lays out the auto marks of the device type; the pen marker is hidden.
    void InitialACalibration();
    // Lays out the manual marks of the device type and shows the pen marker, which the
    // manual-mark screen puts on mark 0 while the count is 0.
    void InitialMCalibration();

protected:
    int markLimit() const override;
    void paintManualScreen(QPainter& painter) override;
    void paintPattern(QPainter& painter) override;
    void markKeyPressed(int key) override;

private:
    void InitialCalibration(bool autoLayout);

    std::unique_ptr<Ui::CalibDlg> ui;
    eDeviceType m_deviceType = DEVICE_NONE;
};
