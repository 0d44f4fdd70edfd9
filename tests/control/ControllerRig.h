#pragma once

// A real T3MainCtrl, with its real CamDevCtrl, on a simulated newer module installed as the HID
// seam's backend: the controller's tests and benches drive it as the owner window does.

#include "T3SetupCtrl/control/T3MainCtrl.h"
#include "T3SetupCtrl/link/LanguageData.h"
#include "simulator/SimulatedBackend.h"
#include "tests/link/SpinUntil.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <vector>

namespace controltest {

using linktest::spinUntil;

// One sigChangeUIState as the GUI thread received it: when (ms since the rig was built) and what.
struct UiState {
    qint64 atMs;
    bool enabled;
};

// GUI thread only; the module's and the backend's own threads run behind it.
class ControllerRig {
public:
    // A module of these settings, plugged in, seeing source (null: the fixed test picture).
    explicit ControllerRig(simulator::ModuleSettings settings = {},
                           std::shared_ptr<simulator::ModuleImageSource> source = nullptr);
    // module on backend (which lists it), installed as it is: for backends that wrap the
    // simulated one, or the one the environment selects.
    ControllerRig(std::shared_ptr<t3hid::HidBackend> backend, std::shared_ptr<simulator::SimulatedModule> module);
    // Deletes the controller (it lets the module track again), then uninstalls the backend.
    ~ControllerRig();
    ControllerRig(const ControllerRig&) = delete;
    ControllerRig& operator=(const ControllerRig&) = delete;

    // Starts the connection watch and waits until it reports the module opened and the module's
    // answers to the opening (version, options, EEPROM block) have reached the controller.
    // False when that takes longer than the patience.
    bool connect();
    // Deletes the controller now; the module and the backend stay.
    void deleteController();

    T3MainCtrl& controller() { return *m_controller; }
    simulator::SimulatedModule& module() { return *m_module; }
    const std::vector<UiState>& uiStates() const { return m_uiStates; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    void build();

    std::shared_ptr<t3hid::HidBackend> m_backend;
    std::shared_ptr<simulator::SimulatedModule> m_module;
    LanguageData m_language;
    QElapsedTimer m_clock;
    std::vector<UiState> m_uiStates;
    int m_eepromBlocks = 0;  // EEPROM blocks the controller has taken
    QObject m_receiver;      // GUI-thread receiver of the controller's signals
    std::unique_ptr<T3MainCtrl> m_controller;
};

}  // namespace controltest
