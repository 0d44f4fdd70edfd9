/*
 * Puts a real controller on top of a simulated HID module so that tests can drive it. Both
 * constructors end in build(), which installs the backend, starts the clock and hooks the
 * controller's signals to m_receiver. connect() then starts the watch and spins until those hooks
 * and the controller report the opening done.
 */
#include "tests/control/ControllerRig.h"

#include "T3SetupCtrl/link/CamDevCtrl.h"

namespace controltest {

ControllerRig::ControllerRig(simulator::ModuleSettings settings, std::shared_ptr<simulator::ModuleImageSource> source)
{
    auto backend = std::make_shared<simulator::SimulatedBackend>();
    m_module = std::make_shared<simulator::SimulatedModule>(simulator::ModuleGeneration::Newer, "control", settings,
                                                            std::move(source));
    backend->addModule(m_module);
    m_backend = backend;
    build();
}

ControllerRig::ControllerRig(std::shared_ptr<t3hid::HidBackend> backend,
                             std::shared_ptr<simulator::SimulatedModule> module)
    : m_backend(std::move(backend))
    , m_module(std::move(module))
{
    build();
}

void ControllerRig::build()
{
    // The backend goes in before the controller is constructed, and the clock starts before any
    // state change can be stamped with it.
    t3hid::setBackend(m_backend);
    m_clock.start();
    m_controller = std::make_unique<T3MainCtrl>(nullptr, &m_language);
    // Queued from the watch task to this GUI-thread receiver.
    QObject::connect(m_controller.get(), &T3MainCtrl::sigChangeUIState, &m_receiver, [this](bool enabled) {
        m_uiStates.push_back({m_clock.elapsed(), enabled});
    });
    // Connected after the controller's own connection, so this runs after its slot.
    QObject::connect(m_controller->moduleLink(), &CamDevCtrl::sigSetPrevTweak, &m_receiver,
                     [this](unsigned char*) { ++m_eepromBlocks; });
}

ControllerRig::~ControllerRig()
{
    // Must be explicit: left to member destruction, the controller would outlive the backend's
    // uninstalling below.
    deleteController();
    t3hid::setBackend(nullptr);
}

bool ControllerRig::connect()
{
    // Taken before the watch starts, so a block counted by an earlier connect() cannot satisfy
    // this wait.
    const int blocksBefore = m_eepromBlocks;
    m_controller->CreateCheckCamConnectThread();
    return spinUntil([&] { return m_controller->isConnected() && m_eepromBlocks > blocksBefore; });
}

void ControllerRig::deleteController()
{
    m_controller.reset();
}

}  // namespace controltest
