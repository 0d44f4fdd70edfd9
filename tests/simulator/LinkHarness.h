#pragma once

// A real CamDevCtrl on a simulated newer module, for the link's integration tests.

#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "simulator/SimulatedBackend.h"
#include "tests/link/SpinUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace linktest {

// Milliseconds between two received commands.
inline double millisecondsBetween(const simulator::ReceivedCommand& a, const simulator::ReceivedCommand& b)
{
    return std::chrono::duration<double, std::milli>(b.at - a.at).count();
}

// A simulated newer module installed as the HID backend, and a link to it.
class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_backend = std::make_shared<simulator::SimulatedBackend>();
        m_module = std::make_shared<simulator::SimulatedModule>(simulator::ModuleGeneration::Newer, "link",
                                                                moduleSettings(), moduleCamera(), moduleSurroundings());
        m_backend->addModule(m_module);
        t3hid::setBackend(m_backend);
        m_link = std::make_unique<CamDevCtrl>();
    }
    void TearDown() override
    {
        m_link.reset();
        t3hid::setBackend(nullptr);
    }
    virtual simulator::ModuleSettings moduleSettings() const { return {}; }
    // The module's camera (null: the fixed test picture) and what it finds around it.
    virtual std::shared_ptr<simulator::ModuleImageSource> moduleCamera() const { return nullptr; }
    virtual simulator::ModuleSurroundings moduleSurroundings() const { return {}; }

    // Opens the module as the connection watch does, on a pool thread, while the GUI thread
    // keeps delivering signals. Returns readDevHandle's result.
    bool openLikeTheWatch();

    std::shared_ptr<simulator::SimulatedBackend> m_backend;
    std::shared_ptr<simulator::SimulatedModule> m_module;
    std::unique_ptr<CamDevCtrl> m_link;
};

} // namespace linktest
