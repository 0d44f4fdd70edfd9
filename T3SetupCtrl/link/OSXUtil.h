#pragma once

// Presentation state around full-screen windows: hides the Dock and the menu bar for
// full-screen work and restores the default presentation. GUI thread only.
class OSXUtil {
public:
    // false: add the Dock-hiding and menu-bar-hiding options; true: back to the default (0).
    static void changeSetting(bool restore);
};
