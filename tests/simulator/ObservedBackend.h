#pragma once

// The simulated bus as a connection watch sees it, for the watch tests of both programs.

#include "simulator/SimulatedBackend.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simtest {

// Counts enumerations (one per pass of a watch, two more per opening) and openings, fails as many
// openings as a test asks for, and holds enumerations while a test asks it to. Any thread.
class ObservedBackend : public t3hid::HidBackend {
public:
    explicit ObservedBackend(std::shared_ptr<simulator::SimulatedBackend> bus)
        : m_bus(std::move(bus))
    {
    }
    int init() override { return m_bus->init(); }
    int exit() override { return m_bus->exit(); }
    std::vector<t3hid::hid_device_info> enumerate(unsigned short vendor, unsigned short product) override
    {
        ++enumerations;
        std::unique_lock<std::mutex> lock(m_holdMutex);
        m_holdEnded.wait(lock, [this] { return !m_held; });
        return m_bus->enumerate(vendor, product);
    }
    // While held, an enumeration waits until it is let go and then lists the bus as it is then:
    // a module unplugged and plugged in again meanwhile is never seen missing by a watch.
    void holdEnumerations(bool held)
    {
        {
            std::lock_guard<std::mutex> lock(m_holdMutex);
            m_held = held;
        }
        m_holdEnded.notify_all();
    }
    std::unique_ptr<t3hid::HidConnection> openPath(const std::string& path) override
    {
        ++opens;
        if (failingOpens > 0) {
            --failingOpens;
            return nullptr;
        }
        return m_bus->openPath(path);
    }

    std::atomic<int> enumerations{0};
    std::atomic<int> opens{0};
    std::atomic<int> failingOpens{0};

private:
    std::shared_ptr<simulator::SimulatedBackend> m_bus;
    std::mutex m_holdMutex;  // guards m_held
    std::condition_variable m_holdEnded;
    bool m_held = false;
};

}  // namespace simtest
