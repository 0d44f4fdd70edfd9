#pragma once

class QWidget;

// Puts a full-screen window that has just been shown in front of the others and asks for the
// keyboard for it. Without a window manager, or with one that leaves the focus where it was when a
// window opens, the keys would stay with the main window under it, where Esc ends the program.
// The request goes out once the window is on the screen. GUI thread only.
void takeKeyboard(QWidget& window);
