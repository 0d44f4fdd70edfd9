#pragma once

// Types and counts shared by the module link, the calibration engine and the windows.

// Lens type reported by the newer module and sent back with the calibration.
// 0 means none chosen (calibration disabled); 1 to 4 are the known lenses.
enum eLens : int {
    LENS_NONE = 0,
    LENS_1 = 1,
    LENS_2 = 2,
    LENS_3 = 3,  // "Ultra Short Throw", the only lens the main window offers
    LENS_4 = 4,
};

// Module type; 0 means not recognised.
enum eDeviceType : int {
    DEVICE_NONE = 0,
    DEVICE_TYPE_1 = 1,
    DEVICE_TYPE_2 = 2,
};

// Projected screen resolution chosen in the older program.
enum eResolution : int {
    RESOLUTION_NONE = 0,
    RESOLUTION_XGA = 1,
    RESOLUTION_WXGA = 2,
    RESOLUTION_FHD = 3,
};

// What the calibration window draws.
enum eCALB_DLG_MODE : int {
    CALB_DLG_BLACK = 0,
    CALB_DLG_WHITE = 1,
    CALB_DLG_MANUAL = 2,
    CALB_DLG_PATTERN = 3,
    CALB_DLG_REPAINT = 4,  // repaint in the current mode; never stored
};

// Numbers of auto and manual calibration marks, set from the device type when a calibration
// starts (CamDevCtrl::SetDeviceType). GUI thread only.
extern int MAX_CORNERS_WIDE_AC;
extern int MAX_CORNERS_WIDE_MC;

// Size of the per-mark arrays of the engine and the windows; the first MAX_CORNERS_WIDE_* are used.
constexpr int kMaxMarks = 25;
