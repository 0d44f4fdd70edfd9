#pragma once

// Presentation state around full-screen windows: hides the Dock and the menu bar for
// full-screen work and restores the default presentation. GUI thread only.
class OSXUtil {
public:
    // Presentation options, as the application object holds them.
    static constexpr int kHideDock = 2;
    static constexpr int kHideMenuBar = 8;

    // false: add the Dock-hiding and menu-bar-hiding options (others stay); true: back to the
    // default (0), which also clears options set before the hide. Cannot fail.
    static void changeSetting(bool restore);
    // The presentation options now in force; 0 is the default presentation.
    static int presentationOptions();
};
