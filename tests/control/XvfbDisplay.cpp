#include "tests/control/XvfbDisplay.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace calibtest {

namespace {

// Longest wait for the server to announce its display, in ms; it takes a few hundred.
constexpr int kStartTimeoutMs = 10000;

}  // namespace

XvfbDisplay::XvfbDisplay(int width, int height)
{
    int announce[2];
    if (pipe(announce) != 0)
        return;
    const std::string fd = std::to_string(announce[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    m_pid = fork();
    if (m_pid == 0) {
        close(announce[0]);
        // -displayfd: the server takes the first free display number and writes it to the pipe.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(announce[1]);
    std::string number;
    pollfd wait = {announce[0], POLLIN, 0};
    while (m_pid > 0 && poll(&wait, 1, kStartTimeoutMs) > 0) {
        char c = 0;
        if (read(announce[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(announce[0]);
    if (!number.empty())
        m_name = ":" + number;
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace calibtest
