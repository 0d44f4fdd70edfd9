#include "simulator/SimulatedBackend.h"

#include "simulator/CalibrationSettings.h"
#include "simulator/ModuleCamera.h"
#include "simulator/ModuleStateFile.h"
#include "simulator/ScreenSceneSource.h"
#include "simulator/ScreenTouchInjector.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace simulator {

namespace {

// One open interface of a simulated module, bound to the plug-in session it was opened in.
class SimulatedConnection : public t3hid::HidConnection {
public:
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
    std::shared_ptr<SimulatedModule> m_module;
    ModuleInterface m_interface;
    long m_session;
};

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool parseFirmware(const std::string& text, ModuleSettings* settings)
{
    unsigned major = 0;
    unsigned minor = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major > 255 || minor > 255)
        return false;
    settings->firmwareMajor = static_cast<unsigned char>(major);
    settings->firmwareMinor = static_cast<unsigned char>(minor);
    return true;
}

bool parseOptions(const std::string& text, ModuleSettings* settings)
{
    std::array<unsigned, 4> values{};
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u,%u,%u,%u%c", &values[0], &values[1], &values[2], &values[3], &tail) != 4)
        return false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] > 255)
            return false;
    }
    for (size_t i = 0; i < values.size(); ++i)
        settings->options[i] = static_cast<unsigned char>(values[i]);
    return true;
}

bool readEeprom(const std::string& path, ModuleSettings* settings)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() != settings->eeprom.size())
        return false;
    std::copy(bytes.begin(), bytes.end(), settings->eeprom.begin());
    return true;
}

} // namespace

void SimulatedBackend::addModule(std::shared_ptr<SimulatedModule> module)
{
    if (!module)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modules.push_back(std::move(module));
}

std::vector<std::shared_ptr<SimulatedModule>> SimulatedBackend::modules() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_modules;
}

std::vector<t3hid::hid_device_info> SimulatedBackend::enumerate(unsigned short vendor_id, unsigned short product_id)
{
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
        if (!module->interfaceAt(path, &interface))
            continue;
        const long session = module->session();
        // Only a listed interface has a device node to open.
        for (const t3hid::hid_device_info& info : module->interfaces()) {
            if (info.path == path && session != 0)
                return std::make_unique<SimulatedConnection>(module, interface, session);
        }
        return nullptr;
    }
    return nullptr;
}

ModuleSettings settingsFromEnvironment(ModuleGeneration generation)
{
    ModuleSettings settings;
    if (generation == ModuleGeneration::Older) {
        settings.firmwareMajor = 40;
        settings.firmwareMinor = 0;
    }
    parseFirmware(environment(generation == ModuleGeneration::Newer ? kFirmwareVariable : kOlderFirmwareVariable),
                  &settings);
    parseOptions(environment(kOptionsVariable), &settings);
    if (generation == ModuleGeneration::Newer) {
        const std::string eeprom = environment(kEepromVariable);
        if (!eeprom.empty())
            readEeprom(eeprom, &settings);
    }
    return settings;
}

std::shared_ptr<SimulatedBackend> backendForSelection(const std::string& selection)
{
    const bool newer = selection == "newer" || selection == "both";
    const bool older = selection == "older" || selection == "both";
    if (!newer && !older && selection != "none")
        return nullptr;
    auto backend = std::make_shared<SimulatedBackend>();
    const CalibrationSettings calibration = calibrationSettingsFromEnvironment();
    std::shared_ptr<ModuleStateFile> stateFile;
    if (!calibration.statePath.empty())
        stateFile = std::make_shared<ModuleStateFile>(QString::fromLocal8Bit(calibration.statePath.c_str()));
    if (newer) {
        // The newer module's camera and its user with the pen look at the leftmost screen, where
        // its touches go too.
        auto screen = std::make_shared<ScreenSceneSource>();
        auto camera =
            calibration.camera ? std::make_shared<ModuleCamera>(*calibration.camera) : std::make_shared<ModuleCamera>();
        camera->setSceneSource(screen);
        const ModuleSurroundings surroundings{screen, std::make_shared<ScreenTouchInjector>(calibration.touchScale),
                                              stateFile, calibration.pen};
        backend->addModule(std::make_shared<SimulatedModule>(
            ModuleGeneration::Newer, "newer", settingsFromEnvironment(ModuleGeneration::Newer), camera, surroundings));
    }
    if (older) {
        backend->addModule(std::make_shared<SimulatedModule>(ModuleGeneration::Older, "older",
                                                             settingsFromEnvironment(ModuleGeneration::Older), nullptr,
                                                             ModuleSurroundings{nullptr, nullptr, stateFile, {}}));
    }
    return backend;
}

bool installBackendFromEnvironment()
{
    const std::string selection = environment(kSimulatedModuleVariable);
    if (selection.empty())
        return false;
    std::shared_ptr<SimulatedBackend> backend = backendForSelection(selection);
    if (!backend)
        return false;
    t3hid::setBackend(backend);
    return true;
}

} // namespace simulator
