#pragma once

// The simulated bus as a connection watch sees it, for the watch tests of both programs.

#include "simulator/SimulatedBackend.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace simtest {

// Counts enumerations (one per pass of a watch) and openings, and fails as many openings as a
// test asks for. Any thread.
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
        return m_bus->enumerate(vendor, product);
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
};

}  // namespace simtest
