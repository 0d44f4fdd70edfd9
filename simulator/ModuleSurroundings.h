#pragma once

#include "simulator/SimulatedPen.h"

#include <memory>

namespace simulator {

class CommandLog;
class ModuleStateFile;
class SceneSource;
class TouchOutput;

// What a simulated module finds around it besides the host: the screen that its user with the
// pen looks at, where the touches it reports go, the file that shows its state and the log of the
// reports it received. Each may be null: nothing to see, touches lost, no file, no log.
struct ModuleSurroundings {
    std::shared_ptr<SceneSource> screen;
    std::shared_ptr<TouchOutput> touches;
    std::shared_ptr<ModuleStateFile> stateFile;
    PenSettings pen;
    std::shared_ptr<CommandLog> commandLog = nullptr;
};

}  // namespace simulator
