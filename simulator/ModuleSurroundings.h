#pragma once

#include "simulator/SimulatedPen.h"

#include <memory>

namespace simulator {

class ModuleStateFile;
class SceneSource;
class TouchOutput;

// What a simulated module finds around it besides the host: the screen that its user with the
// pen looks at, where the touches it reports go, and the file that shows its state. Each may be
// null: nothing to see, touches lost, no file.
struct ModuleSurroundings {
    std::shared_ptr<SceneSource> screen;
    std::shared_ptr<TouchOutput> touches;
    std::shared_ptr<ModuleStateFile> stateFile;
    PenSettings pen;
};

}  // namespace simulator
