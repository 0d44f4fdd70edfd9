#pragma once

// The simulated module of the controller tests that cancel runs, for both setup programs.

#include "simulator/ModuleCamera.h"
#include "simulator/ScreenSceneSource.h"
#include "simulator/SimulatedModule.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace windowtest {

// A module whose camera looks at the screen and whose user presses the marks there with `pen`;
// its test touches go to `touches` (null: nowhere).
inline std::shared_ptr<simulator::SimulatedModule>
screenWatchingModule(simulator::ModuleGeneration generation, const simulator::ModuleSettings& settings,
                     const simulator::PenSettings& pen, std::shared_ptr<simulator::TouchOutput> touches = nullptr)
{
    auto screen = std::make_shared<simulator::ScreenSceneSource>();
    auto camera = std::make_shared<simulator::ModuleCamera>();
    camera->setSceneSource(screen);
    return std::make_shared<simulator::SimulatedModule>(generation, "screen-watching", settings, camera,
                                                        simulator::ModuleSurroundings{screen, touches, nullptr, pen});
}

// The codes of the commands the module acted on, in order: the first copies of the older
// module's doubled reports, without the keep-alives that go on beside every run.
inline std::vector<std::uint32_t> actedCodes(const simulator::SimulatedModule& module)
{
    std::vector<std::uint32_t> codes;
    for (const simulator::ReceivedCommand& command : module.receivedCommands()) {
        if (!command.copy && command.code != CMD_SETUP_ALIVE)
            codes.push_back(command.code);
    }
    return codes;
}

}  // namespace windowtest
