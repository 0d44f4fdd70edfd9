#pragma once

#include "T3SetupCtrl/control/AlignmentView.h"

class Ui_AlignmentDlg;

// Orlim3Setup's alignment view: the full-screen live image for aiming the older module on the
// leftmost of the first two screens, with its brightness slider sending a sensor gain code and a
// sensor exposure code per step (GainTable, ExposureTable). It leaves the Dock and the menu bar
// alone and keeps the last frame when it opens again. The form's group box is the brightness
// panel; its register and image-position fields are kept hidden. GUI thread only.
class AlignmentDlg : public AlignmentView {
    Q_OBJECT
public:
    // Sensor gain code of each brightness step.
    static constexpr unsigned short GainTable[kSteps] = {128, 376, 440, 884, 916, 948, 980, 1912, 1928, 1944};
    // Sensor exposure code of each brightness step: 16384 x (step + 1).
    static constexpr unsigned int ExposureTable[kSteps] = {16384, 32768,  49152,  65536,  81920,
                                                           98304, 114688, 131072, 147456, 163840};

    explicit AlignmentDlg(QWidget* parent = nullptr);
    ~AlignmentDlg() override;

    // true: lays the view out over the leftmost of the first two screens, restores the kept
    // brightness step and emits its codes, then waits 500 ms in a nested event loop; the caller
    // shows the view afterwards. false: keeps the step and hides the view.
    void imageDisplay(bool on);
    // Puts the panel right of the image, 155 high with the camera-register fields shown (true) or
    // 70 high without (false); the image-position fields stay hidden either way.
    void SetVisibleCtrl(bool show);

private:
    // Places the camera-register and image-position fields in rows under the brightness row of a
    // panel right of the image; whether they show is left to the caller.
    void placeServiceFields();

    Ui_AlignmentDlg* ui;
};
