#pragma once

// What the integration tests of either module link against its simulated module share: the
// recorder of the link's signals, the opening as the connection watch does it, and the fixture
// that puts a real link of one generation on a simulated module of that generation.

#include "T3SetupCtrl/link/ModuleLink.h"
#include "simulator/SimulatedBackend.h"
#include "tests/link/SpinUntil.h"

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace linktest {

// Gap between two opening commands: the link waits 200 ms between them; the bounds leave room
// for timer slack and a loaded machine without letting a missing wait pass.
constexpr double kMinOpeningGapMs = 180.0;
constexpr double kMaxOpeningGapMs = 1000.0;

// Milliseconds between two received commands.
inline double millisecondsBetween(const simulator::ReceivedCommand& a, const simulator::ReceivedCommand& b)
{
    return std::chrono::duration<double, std::milli>(b.at - a.at).count();
}

// The codes of the commands, in order.
std::vector<std::uint32_t> codesOf(const std::vector<simulator::ReceivedCommand>& commands);

// Both simulated modules on one bus, as ORLIM3_SIMULATED_MODULE=both plugs them in, installed as
// the HID backend.
struct BothModules {
    std::shared_ptr<simulator::SimulatedBackend> backend;
    std::shared_ptr<simulator::SimulatedModule> newer;
    std::shared_ptr<simulator::SimulatedModule> older;
};
BothModules installBothModules();

// What the link has signalled: counted, and the pointed-to data copied, at once on the emitting
// thread (the receive task), as a receiver must copy what it keeps before the next report.
struct LinkSignals {
    int versions = 0;
    QString version;
    int options = 0;
    std::vector<int> optionBytes;  // ceiling, rear, finger (and the newer module's lens)
    int eeproms = 0;
    std::vector<unsigned char> eeprom;
    int liveFrames = 0;
    std::vector<unsigned char> liveFrame;
    int nextSteps = 0;
    int captures = 0;                      // sigACNewFrame of any size
    std::vector<unsigned char> capture;    // the last one of exactly 921,600 bytes
    std::vector<int> captureFailures;      // the image kind of each sigACCaptureFailed
    std::vector<int> calibResults;         // each sigSetCalibResult
};

// Two receivers of a link's signals for a whole test: a recorder called on the emitting thread,
// and a receiver on the GUI thread (where the controller sits) that notes where each signal
// reached it. Both must go only after the link, so that no connection is taken down while the
// receive task emits through it. Built and attached on the GUI thread.
class LinkRecorder {
public:
    LinkRecorder();
    // Records every signal that both links have.
    void attach(ModuleLink* link);
    // Records one more signal: change(signals, arguments...) runs on the emitting thread under
    // the recorder's lock; the GUI receiver counts its delivery.
    template <typename Link, typename Sender, typename... Args, typename Change>
    void record(Link* link, void (Sender::*signal)(Args...), Change change)
    {
        QObject::connect(
            link, signal, m_onEmitter.get(),
            [this, change](Args... args) {
                std::lock_guard<std::mutex> lock(m_mutex);
                change(m_signals, args...);
            },
            Qt::DirectConnection);
        // The GUI-thread receiver reads no argument: what the link points to may have changed by
        // the time a queued slot runs.
        QObject::connect(link, signal, m_onGui.get(), [this] { delivered(); });
    }

    // One field of what has been recorded so far: received(&LinkSignals::versions). Any thread.
    template <typename T>
    T received(T LinkSignals::*field) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_signals.*field;
    }
    // Signals delivered to the GUI-thread receiver so far, and whether each ran on that thread.
    // GUI thread.
    int guiDeliveries() const { return m_guiDeliveries; }
    bool allDeliveredOnGuiThread() const { return m_allOnGuiThread; }

private:
    void delivered();

    mutable std::mutex m_mutex;  // guards m_signals
    LinkSignals m_signals;
    std::unique_ptr<QObject> m_onEmitter;
    std::unique_ptr<QObject> m_onGui;
    int m_guiDeliveries = 0;
    bool m_allOnGuiThread = true;
};

// Opens the module as the connection watch does, on a thread of its own, while the GUI thread
// keeps delivering signals. Returns readDevHandle's result. A plain thread, where the watch has a
// pool thread: the thread sanitizer cannot follow the pool's own bookkeeping (uninstrumented Qt)
// between two pool threads, the watch's and the receive task's.
bool openLikeTheWatch(ModuleLink& link);

// A simulated module of one generation installed as the HID backend, and a real link of that
// generation (Link, one of the two CamDevCtrl classes) to it, its signals recorded.
template <typename Link>
class ModuleLinkFixture : public ::testing::Test {
protected:
    explicit ModuleLinkFixture(simulator::ModuleGeneration generation) : m_generation(generation) {}

    void SetUp() override
    {
        m_backend = std::make_shared<simulator::SimulatedBackend>();
        m_module = std::make_shared<simulator::SimulatedModule>(m_generation, "link", moduleSettings(), moduleCamera(),
                                                                moduleSurroundings());
        m_backend->addModule(m_module);
        t3hid::setBackend(m_backend);
        m_link = std::make_unique<Link>();
        m_recorder = std::make_unique<LinkRecorder>();
        m_recorder->attach(m_link.get());
        recordOwnSignals(*m_recorder);
    }
    void TearDown() override
    {
        m_link.reset();
        m_recorder.reset();
        t3hid::setBackend(nullptr);
    }
    virtual simulator::ModuleSettings moduleSettings() const { return {}; }
    // The module's camera (null: the fixed test picture) and what it finds around it.
    virtual std::shared_ptr<simulator::ModuleImageSource> moduleCamera() const { return nullptr; }
    virtual simulator::ModuleSurroundings moduleSurroundings() const { return {}; }
    // Records the signals of the generation's own link.
    virtual void recordOwnSignals(LinkRecorder& recorder) = 0;

    bool openLikeTheWatch() { return linktest::openLikeTheWatch(*m_link); }
    // One field of what the link has signalled so far: received(&LinkSignals::versions).
    template <typename T>
    T received(T LinkSignals::*field) const
    {
        return m_recorder->received(field);
    }
    int guiDeliveries() const { return m_recorder->guiDeliveries(); }
    bool allDeliveredOnGuiThread() const { return m_recorder->allDeliveredOnGuiThread(); }

    const simulator::ModuleGeneration m_generation;
    std::shared_ptr<simulator::SimulatedBackend> m_backend;
    std::shared_ptr<simulator::SimulatedModule> m_module;
    std::unique_ptr<Link> m_link;
    std::unique_ptr<LinkRecorder> m_recorder;
};

} // namespace linktest
