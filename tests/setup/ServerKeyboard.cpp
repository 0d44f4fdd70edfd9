// The X server's keyboard for the driven programs (ProgramWindows.h), apart from the other user
// actions because Xlib's headers define macros (None, Bool, Status) that clash with Qt's names.
#include "tests/setup/ProgramWindows.h"

#include <QTest>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace programtest {

namespace {

// How long a window that was just shown may take to become active, in ms: the server's focus
// change comes back to the program as an event.
constexpr int kActiveWithinMs = 5000;

KeySym keySymOf(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_F11:
        return XK_F11;
    default:
        return NoSymbol;
    }
}

// A connection of the driver's own to the program's X server (DISPLAY), kept for the process.
Display* serverDisplay()
{
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

}  // namespace

void typeKey(QWidget* window, Qt::Key key)
{
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->isActiveWindow(); }, kActiveWithinMs))
        << window->objectName() << " never became the active window";
    Display* display = serverDisplay();
    ASSERT_NE(display, nullptr) << "no X server at DISPLAY";
    const KeyCode code = XKeysymToKeycode(display, keySymOf(key));
    ASSERT_NE(code, 0) << "no key for " << key;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

}  // namespace programtest
