#pragma once

#include "T3SetupCtrl/control/AlignmentView.h"

class Ui_AlignmentDlg;

// The newer program's alignment view: the full-screen live image for aiming the module, with
// its brightness slider sending camera gains (GainTable) and no exposure. Opening hides the Dock
// and the menu bar and clears the image; closing restores them. The form also carries the
// register, image-position and tracking-option fields of a service mode, kept hidden.
// GUI thread only.
class AlignmentDlg : public AlignmentView {
    Q_OBJECT
public:
    // Camera gain of each brightness step; 256 is the sensor's unity gain.
    static constexpr unsigned short GainTable[kSteps] = {16, 32, 64, 128, 192, 256, 384, 512, 768, 1023};

    explicit AlignmentDlg(QWidget* parent = nullptr);
    ~AlignmentDlg() override;

    // true: lays the view out over the leftmost screen, shows a white image, restores the kept
    // brightness step and emits its gain, then waits 500 ms in a nested event loop; the caller
    // shows the view afterwards. false: keeps the step and hides the view.
    void imageDisplay(bool on);
    // Shows a white 640 x 360 image.
    void clearAlignmentImage();
    // Places the panel, 180 high with the camera-register fields shown (true) or 70 high without
    // (false); the image-position and tracking-option fields stay hidden either way.
    void SetVisibleCtrl(bool show);

private:
    Ui_AlignmentDlg* ui;
};
