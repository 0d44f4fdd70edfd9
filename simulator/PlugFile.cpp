/*
 * Plugs and unplugs a set of simulated modules to match a small text file. readPlugFile reduces
 * the file to a reading, follow applies that reading to the modules, and run repeats this on the
 * polling thread until the destructor stops it. The constructor's own call of follow ends before
 * the thread starts, so m_warned needs no lock.
 */
#include "simulator/PlugFile.h"

#include "simulator/EnvironmentSetting.h"
#include "simulator/SimulatedModule.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace simulator {

namespace {

// Longest text read from a plug file, in bytes: a digit with blanks and a line end about it.
constexpr size_t kLongestText = 16;

std::string trimmed(const std::string& text)
{
    const char* const blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

PlugReading readPlugFile(const std::string& path)
{
    // Asks for one byte above the limit so that an overlong file shows itself: 17 bytes fail the
    // size check below, while 16 could be a text that just fits.
    const std::optional<std::string> head = regularFileHead(path, kLongestText + 1);
    if (!head) {
        std::error_code error;
        // symlink_status does not follow links, so a link to a missing target is not taken for a
        // missing file and reads Invalid.
        const bool missing =
            std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found;
        return missing ? PlugReading::Plugged : PlugReading::Invalid;
    }
    if (head->empty())
        return PlugReading::Unchanged;
    if (head->size() > kLongestText)
        return PlugReading::Invalid;
    const std::string text = trimmed(*head);
    if (text == "1")
        return PlugReading::Plugged;
    if (text == "0")
        return PlugReading::Unplugged;
    return PlugReading::Invalid;
}

PlugFile::PlugFile(std::string path, std::vector<std::shared_ptr<SimulatedModule>> modules)
    : m_path(std::move(path))
    , m_modules(std::move(modules))
{
    follow();
    m_poller = std::thread(&PlugFile::run, this);
}

PlugFile::~PlugFile()
{
    {
        // Setting the flag under the mutex keeps it from changing between the poller's test of it
        // and its wait, where the notification would be lost and the join delayed until the next
        // timeout.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    m_poller.join();
}

void PlugFile::follow()
{
    const PlugReading reading = readPlugFile(m_path);
    // Leaves m_warned alone, so an empty reading between two invalid ones does not repeat the
    // warning.
    if (reading == PlugReading::Unchanged)
        return;
    if (reading == PlugReading::Invalid && !m_warned)
        warnDefaultKept(kPlugFileVariable, m_path, "a missing file or a regular file that holds 0 or 1");
    m_warned = reading == PlugReading::Invalid;
    const bool plugged = reading != PlugReading::Unplugged;
    for (const std::shared_ptr<SimulatedModule>& module : m_modules) {
        // Acts on a change only; a module switched by other code is brought back in line at the
        // next poll.
        if (module->plugged() == plugged)
            continue;
        if (plugged)
            module->plug();
        else
            module->unplug();
    }
}

void PlugFile::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopped.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return m_stop; })) {
        // follow runs without the lock so that the destructor can set m_stop meanwhile; its join
        // still waits for follow to end.
        lock.unlock();
        follow();
        lock.lock();
    }
}

}  // namespace simulator
