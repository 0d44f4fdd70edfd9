#include "T3SetupCtrl/link/OSXUtil.h"

namespace {

// The application's presentation options (on macOS these are NSApp's presentationOptions). The
// desktops this build runs on have no Dock or menu bar to hide, so the value is kept here, where
// the full-screen windows and the tests read the same state. GUI thread only.
int g_presentationOptions = 0;

} // namespace

void OSXUtil::changeSetting(bool restore)
{
    if (restore)
        g_presentationOptions = 0;
    else
        g_presentationOptions |= kHideDock | kHideMenuBar;
}

int OSXUtil::presentationOptions()
{
    return g_presentationOptions;
}
