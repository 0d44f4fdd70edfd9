/*
 * Puts simulated modules behind the HID seam in place of hardware. At start-up the selection
 * variable is read, the modules are built with their cameras, pen settings and optional state file
 * and log, and the finished backend is handed to the seam. From then on enumeration lists the
 * interfaces of the plugged modules, and opening a listed path gives a connection that forwards
 * each write and read to its module along with the session number taken at opening. The modules
 * must be added before the plug file is followed, because the follower receives a copy of the
 * list.
 */
#include "simulator/SimulatedBackend.h"

#include "simulator/CalibrationSettings.h"
#include "simulator/CommandLog.h"
#include "simulator/EnvironmentSetting.h"
#include "simulator/FaultSettings.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ModuleStateFile.h"
#include "simulator/OlderCameraView.h"
#include "simulator/ScreenSceneSource.h"
#include "simulator/ScreenTouchInjector.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace simulator {

namespace {

// One open interface of a simulated module, bound to the plug-in session it was opened in.
class SimulatedConnection : public t3hid::HidConnection {
public:
    // The session number stays fixed for the life of the connection. Once the module is unplugged,
    // or unplugged and plugged again, its current session differs and writes return -1, so an old
    // handle cannot reach the new session.
    SimulatedConnection(std::shared_ptr<SimulatedModule> module, ModuleInterface interface, long session)
        : m_module(std::move(module)), m_interface(interface), m_session(session)
    {
    }
    int write(const unsigned char* data, size_t length) override
    {
        return m_module->hostWrite(m_interface, m_session, data, length);
    }
    int readTimeout(unsigned char* data, size_t length, int milliseconds) override
    {
        return m_module->hostRead(m_interface, m_session, data, length, milliseconds);
    }

private:
    // Shared ownership keeps the module alive while a connection is open, even after the backend
    // has gone.
    std::shared_ptr<SimulatedModule> m_module;
    ModuleInterface m_interface;
    long m_session;
};

// Decimal digits at text[pos] (no sign, no blanks) making a value of at most max; pos moves past
// them. Accumulated with the bound tested at each digit, so nothing wraps.
bool parseNumber(const std::string& text, size_t& pos, unsigned max, unsigned* value)
{
    const size_t start = pos;
    unsigned long long accumulated = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // With max 255, "256" runs through 2 and 25 and fails at 256. Before the test the value is
        // at most max * 10 + 9, which fits 64 bits for a 32-bit max.
        accumulated = accumulated * 10 + static_cast<unsigned>(text[pos] - '0');
        if (accumulated > max)
            return false;
    }
    *value = static_cast<unsigned>(accumulated);
    // A run of no digits fails here, although *value is already 0 by then. Leading zeros pass:
    // "007" gives 7.
    return pos > start;
}

// Exactly N bytes in decimal, 0 to 255, with `separator` between them and nothing else.
template <size_t N>
bool parseBytes(const std::string& text, char separator, std::array<unsigned char, N>* bytes)
{
    // Filled locally and copied out at the end, so a text that fails half way leaves *bytes as it
    // was. settingsFromEnvironment relies on this to keep the default options.
    std::array<unsigned char, N> parsed{};
    size_t pos = 0;
    for (size_t i = 0; i < N; ++i) {
        // The test itself steps over the separator. For "51.12" the first pass reads 51, the
        // second takes the dot and reads 12.
        if (i > 0 && (pos >= text.size() || text[pos++] != separator))
            return false;
        unsigned value = 0;
        if (!parseNumber(text, pos, 255, &value))
            return false;
        parsed[i] = static_cast<unsigned char>(value);
    }
    // Trailing text refuses the whole value: "51.12.3" leaves pos at 5 of 7 characters.
    if (pos != text.size())
        return false;
    *bytes = parsed;
    return true;
}

// The newer module's EEPROM record from a regular file of exactly 400 bytes. One byte beyond the
// record is asked for, so that a longer file is refused too.
bool readEeprom(const std::string& path, ModuleSettings* settings)
{
    const std::optional<std::string> bytes = regularFileHead(path, settings->eeprom.size() + 1);
    if (!bytes || bytes->size() != settings->eeprom.size())
        return false;
    // Reached after the size check, so a refused file leaves the record unchanged.
    std::copy(bytes->begin(), bytes->end(), settings->eeprom.begin());
    return true;
}

} // namespace

void SimulatedBackend::addModule(std::shared_ptr<SimulatedModule> module)
{
    // Null is dropped here, which lets the loops over modules() dereference every entry without a
    // test.
    if (!module)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modules.push_back(std::move(module));
}

std::vector<std::shared_ptr<SimulatedModule>> SimulatedBackend::modules() const
{
    // The copy is made under the lock and used without it, so callers can call into the modules
    // while another thread adds one; the addition shows at their next call.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_modules;
}

void SimulatedBackend::followPlugFile(const std::string& path)
{
    m_plugFile = std::make_unique<PlugFile>(path, modules());
}

std::vector<t3hid::hid_device_info> SimulatedBackend::enumerate(unsigned short vendor_id, unsigned short product_id)
{
    // An id of 0 matches any vendor or product, as in hidapi. An unplugged module returns no
    // interfaces and so adds nothing.
    std::vector<t3hid::hid_device_info> list;
    for (const std::shared_ptr<SimulatedModule>& module : modules()) {
        for (t3hid::hid_device_info& info : module->interfaces()) {
            if ((vendor_id == 0 || info.vendor_id == vendor_id) && (product_id == 0 || info.product_id == product_id))
                list.push_back(std::move(info));
        }
    }
    return list;
}

std::unique_ptr<t3hid::HidConnection> SimulatedBackend::openPath(const std::string& path)
{
    for (const std::shared_ptr<SimulatedModule>& module : modules()) {
        ModuleInterface interface;
        // The path is matched by name alone, whether or not the module is plugged in, so the
        // session and the listing still have to be checked.
        if (!module->interfaceAt(path, &interface))
            continue;
        // Read before the listing: if the module is replugged in between, the connection carries
        // the outdated number and its writes fail. A 0 read here is refused below even if the
        // listing already shows the path.
        const long session = module->session();
        // Only a listed interface has a device node to open.
        for (const t3hid::hid_device_info& info : module->interfaces()) {
            if (info.path == path && session != 0)
                return std::make_unique<SimulatedConnection>(module, interface, session);
        }
        // The first module that owns the path decides; later modules are not asked.
        return nullptr;
    }
    return nullptr;
}

ModuleSettings settingsFromEnvironment(ModuleGeneration generation)
{
    ModuleSettings settings;
    // Set before the variable is parsed, so that a malformed value falls back to 40.0 and not to
    // the newer module's default.
    if (generation == ModuleGeneration::Older) {
        settings.firmwareMajor = 40;
        settings.firmwareMinor = 0;
    }
    const char* firmwareVariable = generation == ModuleGeneration::Newer ? kFirmwareVariable : kOlderFirmwareVariable;
    const std::string firmware = environmentValue(firmwareVariable);
    std::array<unsigned char, 2> version{};
    // An empty text fails to parse as well; the second branch separates it from a malformed one,
    // so that an unset variable gives no warning.
    if (parseBytes(firmware, '.', &version)) {
        settings.firmwareMajor = version[0];
        settings.firmwareMinor = version[1];
    } else if (!firmware.empty()) {
        warnDefaultKept(firmwareVariable, firmware, "major.minor with both from 0 to 255");
    }
    const std::string options = environmentValue(kOptionsVariable);
    // Both generations read this variable and need all four numbers in it, though the older module
    // reports three.
    if (!parseBytes(options, ',', &settings.options) && !options.empty())
        warnDefaultKept(kOptionsVariable, options, "ceiling,rear,finger,lens with each from 0 to 255");
    if (generation == ModuleGeneration::Newer) {
        const std::string eeprom = environmentValue(kEepromVariable);
        if (!eeprom.empty() && !readEeprom(eeprom, &settings))
            warnDefaultKept(kEepromVariable, eeprom, "a regular file of exactly 400 bytes");
    }
    return settings;
}

std::shared_ptr<SimulatedBackend> backendForSelection(const std::string& selection)
{
    const bool newer = selection == "newer" || selection == "both";
    const bool older = selection == "older" || selection == "both";
    // "none" passes with both flags false and gives a backend without modules; null is kept for
    // unknown values.
    if (!newer && !older && selection != "none")
        return nullptr;
    auto backend = std::make_shared<SimulatedBackend>();
    const CalibrationSettings calibration = calibrationSettingsFromEnvironment();
    // One state file and one command log serve both modules. An empty path leaves the pointer
    // null, and the modules then skip that output.
    std::shared_ptr<ModuleStateFile> stateFile;
    if (!calibration.statePath.empty())
        stateFile = std::make_shared<ModuleStateFile>(QString::fromLocal8Bit(calibration.statePath.c_str()));
    std::shared_ptr<CommandLog> commandLog;
    if (!calibration.commandLogPath.empty())
        commandLog = std::make_shared<CommandLog>(QString::fromLocal8Bit(calibration.commandLogPath.c_str()));
    // Each module's camera and its user with the pen look at the leftmost screen, where the newer
    // module's touches go too; one camera setting serves either module, else each has its own
    // standard view.
    auto screen = std::make_shared<ScreenSceneSource>();
    // Each call makes a separate camera, while all of them share one scene source. The captures
    // are by reference, so the lambda must not outlive this function.
    const auto camera = [&](ModuleCamera::StandardView standard) {
        auto moduleCamera = calibration.camera ? std::make_shared<ModuleCamera>(*calibration.camera)
                                               : std::make_shared<ModuleCamera>(standard);
        moduleCamera->setSceneSource(screen);
        return moduleCamera;
    };
    if (newer) {
        const ModuleSurroundings surroundings{screen, std::make_shared<ScreenTouchInjector>(calibration.touchScale),
                                              stateFile, calibration.pen, commandLog};
        backend->addModule(std::make_shared<SimulatedModule>(ModuleGeneration::Newer, "newer",
                                                             settingsFromEnvironment(ModuleGeneration::Newer),
                                                             camera(&newerStandardView), surroundings));
    }
    if (older) {
        // The null stands where the newer module has its touch injector: the older module gets no
        // touch output.
        const ModuleSurroundings surroundings{screen, nullptr, stateFile, calibration.pen, commandLog};
        backend->addModule(std::make_shared<SimulatedModule>(ModuleGeneration::Older, "older",
                                                             settingsFromEnvironment(ModuleGeneration::Older),
                                                             camera(&olderStandardView), surroundings));
    }
    const FaultSettings faults = faultSettingsFromEnvironment();
    for (const std::shared_ptr<SimulatedModule>& module : backend->modules()) {
        module->setAnswerFaults(faults.answers);
        module->setCaptureFaults(faults.capture);
    }
    // Comes last because the follower keeps to the modules present now; one added afterwards would
    // not follow the file.
    const std::string plugFile = environmentValue(kPlugFileVariable);
    if (!plugFile.empty())
        backend->followPlugFile(plugFile);
    return backend;
}

bool installBackendFromEnvironment()
{
    const std::string selection = environmentValue(kSimulatedModuleVariable);
    if (selection.empty())
        return false;
    std::shared_ptr<SimulatedBackend> backend = backendForSelection(selection);
    if (!backend) {
        std::fprintf(stderr, "%s=\"%s\" is not newer, older, both or none; the programs use the real hardware\n",
                     kSimulatedModuleVariable, selection.c_str());
        return false;
    }
    // The seam receives the backend with its modules, faults and plug file already set, so the
    // first HID call meets a finished bus.
    t3hid::setBackend(backend);
    return true;
}

} // namespace simulator
