#pragma once

// A real CamDevCtrl on a simulated newer module, for the link's integration tests.

#include "T3SetupCtrl/link/CamDevCtrl.h"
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

// Milliseconds between two received commands.
inline double millisecondsBetween(const simulator::ReceivedCommand& a, const simulator::ReceivedCommand& b)
{
    return std::chrono::duration<double, std::milli>(b.at - a.at).count();
}

// What the link has signalled: counted, and the pointed-to data copied, at once on the emitting
// thread (the receive task), as a receiver must copy what it keeps before the next report.
struct LinkSignals {
    int versions = 0;
    QString version;
    int options = 0;
    std::vector<int> optionBytes;  // ceiling, rear, finger, lens
    int eeproms = 0;
    std::vector<unsigned char> eeprom;
    int liveFrames = 0;
    std::vector<unsigned char> liveFrame;
    int nextSteps = 0;
    int captures = 0;                      // sigACNewFrame of any size
    std::vector<unsigned char> capture;    // the last one of exactly 921,600 bytes
    std::vector<int> captureFailures;      // the image kind of each sigACCaptureFailed
};

// A simulated newer module installed as the HID backend, and a link to it, with two receivers of
// every signal for the whole test: a recorder called on the emitting thread, and a receiver on
// the GUI thread (where the controller sits) that notes where each signal reached it. Both go
// only after the link, so that no connection is taken down while the receive task emits through
// it.
class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual simulator::ModuleSettings moduleSettings() const { return {}; }
    // The module's camera (null: the fixed test picture) and what it finds around it.
    virtual std::shared_ptr<simulator::ModuleImageSource> moduleCamera() const { return nullptr; }
    virtual simulator::ModuleSurroundings moduleSurroundings() const { return {}; }

    // Opens the module as the connection watch does, on a thread of its own, while the GUI
    // thread keeps delivering signals. Returns readDevHandle's result. A plain thread, where the
    // watch has a pool thread: the thread sanitizer cannot follow the pool's own bookkeeping
    // (uninstrumented Qt) between two pool threads, the watch's and the receive task's.
    bool openLikeTheWatch();

    // One field of what the link has signalled so far: received(&LinkSignals::versions).
    template <typename T>
    T received(T LinkSignals::*field) const
    {
        std::lock_guard<std::mutex> lock(m_signalsMutex);
        return m_signals.*field;
    }
    // Signals delivered to the GUI-thread receiver so far, and whether each ran on that thread.
    // GUI thread.
    int guiDeliveries() const { return m_guiDeliveries; }
    bool allDeliveredOnGuiThread() const { return m_allOnGuiThread; }

    std::shared_ptr<simulator::SimulatedBackend> m_backend;
    std::shared_ptr<simulator::SimulatedModule> m_module;
    std::unique_ptr<CamDevCtrl> m_link;

private:
    void record();

    mutable std::mutex m_signalsMutex;  // guards m_signals
    LinkSignals m_signals;
    std::unique_ptr<QObject> m_recorder;
    std::unique_ptr<QObject> m_guiReceiver;
    int m_guiDeliveries = 0;
    bool m_allOnGuiThread = true;
};

} // namespace linktest
