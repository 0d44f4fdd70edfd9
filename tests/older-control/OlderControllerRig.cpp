/*
 * Builds the real controller on a simulated older module and takes both down again. Either
 * constructor settles the backend and the module, then hands over to build(), which installs the
 * backend, creates the controller and records its signals. connect() then starts the watch and
 * runs the event loop, through which the recorded signals arrive.
 */
#include "tests/older-control/OlderControllerRig.h"

namespace oldertest {

simulator::ModuleSettings olderSettings(int major, int minor)
{
    simulator::ModuleSettings settings;
    settings.firmwareMajor = static_cast<unsigned char>(major);
    settings.firmwareMinor = static_cast<unsigned char>(minor);
    settings.options = {0, 0, 0, 0};
    return settings;
}

OlderControllerRig::OlderControllerRig(simulator::ModuleSettings settings,
                                       std::shared_ptr<simulator::ModuleImageSource> source)
{
    auto backend = std::make_shared<simulator::SimulatedBackend>();
    m_module = std::make_shared<simulator::SimulatedModule>(simulator::ModuleGeneration::Older, "older-control",
                                                            settings, std::move(source));
    backend->addModule(m_module);
    m_backend = backend;
    build();
}

OlderControllerRig::OlderControllerRig(std::shared_ptr<t3hid::HidBackend> backend,
                                       std::shared_ptr<simulator::SimulatedModule> module)
    : m_backend(std::move(backend))
    , m_module(std::move(module))
{
    build();
}

void OlderControllerRig::build()
{
    // Installed before the controller exists, so that its link finds this backend from the start.
    t3hid::setBackend(m_backend);
    m_language.loadLanguageData(LANG_ENU + 1);
    m_clock.start();
    // The controller keeps running on a pointer to m_language, which is declared earlier and so
    // outlives it.
    m_controller = std::make_unique<T3MainCtrl>(nullptr, &m_language);
    // Queued from the watch task to this GUI-thread receiver.
    QObject::connect(m_controller.get(), &T3MainCtrl::sigChangeUIState, &m_receiver, [this](bool enabled) {
        m_uiStates.push_back({m_clock.elapsed(), enabled});
    });
    QObject::connect(m_controller.get(), &T3MainCtrl::sigSetFWVersion, &m_receiver,
                     [this](const QString&, eDeviceType) { ++m_versions; });
}

OlderControllerRig::~OlderControllerRig()
{
    // Does nothing if a test has already deleted the controller.
    deleteController();
    t3hid::setBackend(nullptr);
}

bool OlderControllerRig::connect()
{
    // Taken before the watch starts, so an earlier version report cannot satisfy the wait: with 1
    // counted, it needs 2.
    const int versionsBefore = m_versions;
    m_controller->CreateCheckCamConnectThread();
    return spinUntil([&] { return m_controller->isConnected() && m_versions > versionsBefore; });
}

void OlderControllerRig::deleteController()
{
    // controller() must not be used after this, as it dereferences the now null pointer.
    m_controller.reset();
}

}  // namespace oldertest
