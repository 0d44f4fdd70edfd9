#pragma once

#include <string>

#include <sys/types.h>

namespace calibtest {

// An X server of the test's own, for a test that needs a screen of its own size: Xvfb on a display
// number that the server picks itself, so that parallel tests never share one; ended with the
// object. Start it before the application object.
class XvfbDisplay {
public:
    // Starts Xvfb with one screen of width x height pixels, 24 bits deep; waits up to 10 s for it.
    XvfbDisplay(int width, int height);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // The display's name (":N"); empty when the server did not start.
    const std::string& name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

}  // namespace calibtest
