#include "T3SetupCtrl/link/OSXUtil.h"

namespace {

// The application's presentation options. A macOS build reads and writes NSApp's
// presentationOptions here; this desktop layer has no Dock or menu bar to hide and keeps the
// state itself so the full-screen windows and the tests see the same value. GUI thread only.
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
