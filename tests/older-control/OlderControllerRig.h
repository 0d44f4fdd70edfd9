#pragma once

// A real Orlim3Setup T3MainCtrl, with its real older CamDevCtrl, on a simulated older module
// installed as the HID seam's backend: the older controller's tests drive it as its owner does.

#include "T3SetupCtrl/link/LanguageData.h"
#include "setup-older/control/T3MainCtrl.h"
#include "simulator/SimulatedBackend.h"
#include "tests/link/SpinUntil.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <vector>

namespace oldertest {

using linktest::spinUntil;

// One sigChangeUIState as the GUI thread received it: when (ms since the rig was built) and what.
struct UiState {
    qint64 atMs;
    bool enabled;
};

// The settings of an older module with firmware major.minor (its option bytes all 0).
simulator::ModuleSettings olderSettings(int major, int minor);

// GUI thread only; the module's and the backend's own threads run behind it.
class OlderControllerRig {
public:
    // An older module of these settings, plugged in, seeing source (null: the fixed test picture).
    explicit OlderControllerRig(simulator::ModuleSettings settings = olderSettings(40, 0),
                                std::shared_ptr<simulator::ModuleImageSource> source = nullptr);
    // module on backend (which lists it), installed as it is.
    OlderControllerRig(std::shared_ptr<t3hid::HidBackend> backend, std::shared_ptr<simulator::SimulatedModule> module);
    // Deletes the controller (it lets the module track again), then uninstalls the backend.
    ~OlderControllerRig();
    OlderControllerRig(const OlderControllerRig&) = delete;
    OlderControllerRig& operator=(const OlderControllerRig&) = delete;

    // Starts the connection watch and waits until it has opened the module and the module's
    // firmware version has reached the controller. False when that takes longer than the patience.
    bool connect();
    // Deletes the controller now; the module and the backend stay.
    void deleteController();

    T3MainCtrl& controller() { return *m_controller; }
    simulator::SimulatedModule& module() { return *m_module; }
    LanguageData& language() { return m_language; }
    const std::vector<UiState>& uiStates() const { return m_uiStates; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    void build();

    std::shared_ptr<t3hid::HidBackend> m_backend;
    std::shared_ptr<simulator::SimulatedModule> m_module;
    LanguageData m_language;
    QElapsedTimer m_clock;
    std::vector<UiState> m_uiStates;
    int m_versions = 0;   // firmware versions the controller has passed on
    QObject m_receiver;   // GUI-thread receiver of the controller's signals
    std::unique_ptr<T3MainCtrl> m_controller;
};

}  // namespace oldertest
