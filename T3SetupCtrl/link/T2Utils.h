#pragma once

#include <QRect>

// Waits and screen geometry shared by the setup programs. All operations are static.
class T2Utils {
public:
    // Waits ms milliseconds in a nested event loop of the calling thread, so queued signals,
    // timers and repaints keep being delivered meanwhile; once the application is quitting, the
    // rest of the wait blocks instead. Any thread with an event dispatcher.
    static void mSleep(unsigned long ms);
    // Test seam: called on the waiting thread with the wait's ms each time mSleep begins, before
    // its event loop runs; null (the default) for none. Any thread.
    using WaitObserver = void (*)(unsigned long ms);
    static void setWaitObserver(WaitObserver observer);

    // Fills out[0] with the geometry of the leftmost screen and out[1] with the next screen to
    // its right (the null rectangle when there is only one). out holds at least two entries.
    // GUI thread only.
    static void getWindowRect(QRect* out);
    // The older program's variant: screens 0 and 1 only, the one further left in out[0] (screen 0
    // on equal left edges); a third screen is never looked at. GUI thread only.
    static void getWindowRectOfFirstTwoScreens(QRect* out);
    // Device pixel ratio used with the window geometry: always 1.0 (rect is not read); the
    // windows lay out in device pixels. GUI thread only.
    static double getDpiRatio(QRect* rect);
    // Large and small calibration mark sizes in pixels for a w x h window, scaled from 1280 x 800;
    // the larger of the width and the height scaling wins. Pure; any thread.
    static void getAutoCalPatternSize(int w, int h, int* large, int* small);
    // Margin of the mark grid in pixels (fraction kept), for the auto or the manual layout. Reads
    // MAX_CORNERS_WIDE_MC (the 25-mark manual grid has its own margin), so GUI thread.
    static double getCalPatternMargin(int w, int h, bool autoLayout);
};
