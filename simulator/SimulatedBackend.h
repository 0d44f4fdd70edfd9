#pragma once

#include "T3SetupCtrl/link/HidApi.h"
#include "simulator/PlugFile.h"
#include "simulator/SimulatedModule.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simulator {

// Name of the environment variable that selects the simulated module: "newer", "older" or
// "both"; "none" installs the simulated backend with no module plugged in; unset or empty means
// real hardware only.
inline constexpr const char* kSimulatedModuleVariable = "ORLIM3_SIMULATED_MODULE";

// Optional settings of the simulated modules, read with the selection:
// - ORLIM3_SIMULATED_FIRMWARE: the newer module's firmware version "major.minor" (default 51.12);
// - ORLIM3_SIMULATED_OLDER_FIRMWARE: the older module's firmware version (default 40.00);
// - ORLIM3_SIMULATED_OPTIONS: the option bytes "ceiling,rear,finger,lens" in decimal
//   (default 0,0,0,3; the older module reports the first three);
// - ORLIM3_SIMULATED_EEPROM: path of a 400-byte file, the newer module's EEPROM record
//   (default all 0).
// A value that does not parse, a number out of range, or anything but a regular file of 400 bytes
// leaves the default, with one warning line on stderr.
inline constexpr const char* kFirmwareVariable = "ORLIM3_SIMULATED_FIRMWARE";
inline constexpr const char* kOlderFirmwareVariable = "ORLIM3_SIMULATED_OLDER_FIRMWARE";
inline constexpr const char* kOptionsVariable = "ORLIM3_SIMULATED_OPTIONS";
inline constexpr const char* kEepromVariable = "ORLIM3_SIMULATED_EEPROM";

// The HID seam's backend for simulated modules: lists each plugged module as its interfaces and
// opens them by path. Connections fail once their module is unplugged (read -1, write -1).
// Every function may be called from any thread.
class SimulatedBackend : public t3hid::HidBackend {
public:
    // Adds a module to the bus; it is listed whenever it is plugged in. Owned jointly with the
    // caller, who keeps it to plug, unplug and inspect it.
    void addModule(std::shared_ptr<SimulatedModule> module);
    std::vector<std::shared_ptr<SimulatedModule>> modules() const;
    // Plugs the modules added so far in and out as the file at path says (PlugFile), from now on
    // until the backend goes. Once, after the last addModule and before the backend is in use.
    void followPlugFile(const std::string& path);

    int init() override { return 0; }
    int exit() override { return 0; }
    std::vector<t3hid::hid_device_info> enumerate(unsigned short vendor_id, unsigned short product_id) override;
    // Null when no plugged module lists this path.
    std::unique_ptr<t3hid::HidConnection> openPath(const std::string& path) override;

private:
    mutable std::mutex m_mutex;  // guards m_modules
    std::vector<std::shared_ptr<SimulatedModule>> m_modules;
    std::unique_ptr<PlugFile> m_plugFile;  // stops before the modules go
};

// The settings of a simulated module of this generation as the environment variables above
// give them. Any thread.
ModuleSettings settingsFromEnvironment(ModuleGeneration generation);

// A backend with the modules a selection value names ("newer", "older", "both", "none"), built
// with settingsFromEnvironment and calibrationSettingsFromEnvironment; each module's camera and
// pen look at the leftmost screen (ModuleCamera with a ScreenSceneSource) and the newer module's
// touches go there (ScreenTouchInjector). With ORLIM3_SIMULATED_PLUG_FILE set, they follow that
// plug file.
// Null for any other value. Any thread.
std::shared_ptr<SimulatedBackend> backendForSelection(const std::string& selection);

// Installs the simulated backend into the HID seam when the environment asks for it.
// Returns true when it did; a value outside the table leaves the real hardware, with one warning
// line. Call at the start of main, before any HID call.
bool installBackendFromEnvironment();

} // namespace simulator
