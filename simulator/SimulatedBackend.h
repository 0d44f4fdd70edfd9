#pragma once

namespace simulator {

// Name of the environment variable that selects the simulated module: "newer", "older" or
// "both"; unset or empty means real hardware only.
inline constexpr const char* kSimulatedModuleVariable = "ORLIM3_SIMULATED_MODULE";

// Installs the simulated backend into the HID seam when the environment asks for it.
// Returns true when it did. Call at the start of main, before any HID call.
bool installBackendFromEnvironment();

} // namespace simulator
