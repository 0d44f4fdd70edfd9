#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace simulator {

class SimulatedModule;

// Name of the environment variable with the path of the simulated modules' plug switch: while the
// file holds 0 they are unplugged; while it holds 1, or there is no file, they are plugged in.
inline constexpr const char* kPlugFileVariable = "ORLIM3_SIMULATED_PLUG_FILE";

// What a plug file says now.
enum class PlugReading {
    Plugged,    // "1", or no file at all
    Unplugged,  // "0"
    Unchanged,  // an empty file: one being written
    Invalid,    // any other text, or a path that is not a regular file
};

// Reads the plug file at path; blanks and line ends around the digit do not count. Never blocks
// (a FIFO or a folder reads Invalid). Any thread.
PlugReading readPlugFile(const std::string& path);

// A person's plug switch for the simulated modules: the file at path is read every kPollMs on a
// thread of its own and the modules are plugged in or out as it says. A file that says neither
// keeps them plugged in, with one warning line until it reads right again. Every function may be
// called from any thread.
class PlugFile {
public:
    // Often enough that a test sees a change within 50 ms, rarely enough to cost nothing.
    static constexpr int kPollMs = 20;

    // Follows the file once before returning, so that a module the file unplugs is never listed.
    PlugFile(std::string path, std::vector<std::shared_ptr<SimulatedModule>> modules);
    // Stops following the file; the modules stay as they are.
    ~PlugFile();
    PlugFile(const PlugFile&) = delete;
    PlugFile& operator=(const PlugFile&) = delete;

private:
    void follow();
    void run();

    const std::string m_path;
    const std::vector<std::shared_ptr<SimulatedModule>> m_modules;
    bool m_warned = false;  // the file says neither, and has been warned about; poller only

    std::mutex m_mutex;  // guards m_stop
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_poller;  // last member: starts after everything above exists
};

}  // namespace simulator
