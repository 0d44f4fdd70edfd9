#include "simulator/SimulatedBackend.h"

namespace simulator {

bool installBackendFromEnvironment() { return false; }

} // namespace simulator
