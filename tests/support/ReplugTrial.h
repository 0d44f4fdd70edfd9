#pragma once

// A short unplug of the simulated module under either program's controller: the module pulled for
// a second between two passes of the connection watch and plugged in again, what the controller
// showed when the watch next reported, and whether the host reached the module again. GUI thread.

#include "simulator/SimulatedModule.h"
#include "tests/control/MessageBoxRecorder.h"
#include "tests/link/SpinUntil.h"
#include "tests/simulator/ObservedBackend.h"

#include <QObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace replugtest {

// How long the module stays unplugged, ms: well within the watch's five 1 s waits between passes.
constexpr int kUnplugMs = 1000;
// Longest wait for the watch's report of a change, ms: two periods of passes and the opening's
// own 800 ms, generous for a loaded machine. Reaching it fails the trial, it does not time it.
constexpr int kWatchPatienceMs = 16000;

// Longest wait for one calibration, ms: the recognition and the fit, or 16 marks pressed at about
// a second each; generous for a loaded machine.
constexpr int kRunPatienceMs = 90000;
// Live frames relayed before the module is pulled from under the live view.
constexpr int kLiveFrames = 2;

// Starts the controller's live view; true once it has relayed a few frames.
template <class Controller> bool liveViewRuns(Controller& controller)
{
    int frames = 0;
    QObject receiver;
    QObject::connect(&controller, &Controller::sigUpdateAlignImage, &receiver, [&frames] { ++frames; });
    controller.StartSendFrame();
    return linktest::spinUntil([&] { return frames >= kLiveFrames; });
}

// One calibration as the owner runs it: the live view ended, the run begun by start, then waited
// for until the controller is idle and its window hidden. True when it ended without a box.
template <class Controller>
bool runsWithoutABox(Controller& controller, controltest::MessageBoxRecorder& boxes, const std::function<void()>& start)
{
    boxes.clear();
    controller.StopSendFrame();
    start();
    const bool ended = linktest::spinUntil(
        [&] { return controller.calibrationStep() == 0 && !controller.calibDlg->isVisible(); }, kRunPatienceMs);
    // A result box follows the module's last answer.
    linktest::spinUntil([&] { return !boxes.boxes().empty(); }, 500);
    EXPECT_TRUE(ended) << "step " << controller.calibrationStep();
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    return ended && boxes.boxes().empty();
}

// What the watch did after the replug, for the figures of the note.
struct Outcome {
    bool released = false;  // by the next pass, the run ended and its window hidden by then
    bool reached = false;   // something the host wrote after the replug reached the module
};

// One connection state the controller reported, with what the controller showed then.
struct StateReport {
    bool enabled = false;
    bool calibrationShown = false;  // the calibration window was visible
    int step = 0;                   // the calibration step
    int enumerations = 0;           // enumerations of the bus so far: one per pass of the watch
};

// One trial on a connected controller of either program (Controller), its bus and its module.
template <class Controller> class ReplugTrial {
public:
    ReplugTrial(Controller& controller, simtest::ObservedBackend& bus, simulator::SimulatedModule& module)
        : m_controller(controller)
        , m_bus(bus)
        , m_module(module)
    {
        QObject::connect(&controller, &Controller::sigChangeUIState, &m_receiver, [this](bool enabled) {
            m_reports.push_back({enabled, m_controller.calibDlg->isVisible(), m_controller.calibrationStep(),
                                 m_bus.enumerations.load()});
        });
    }

    // The watch's passes are held while the module is out, so that no pass sees it missing; the
    // GUI thread's events run on meanwhile. What the module receives from then on is what the
    // host sent it after the replug.
    void unplugBetweenPasses()
    {
        pull();
        linktest::spinUntil([] { return false; }, kUnplugMs);
        replug();
    }
    // The two halves, for a test that pulls the module at a moment of its own: pull may be called
    // on any thread, replug on the GUI thread.
    void pull()
    {
        m_bus.holdEnumerations(true);
        m_module.unplug();
    }
    void replug()
    {
        m_module.plug();
        m_module.clearReceivedCommands();
        m_reportsBefore = m_reports.size();
        m_enumerationsAtReplug = m_bus.enumerations.load();
        m_bus.holdEnumerations(false);
    }

    // Waits for the watch's reports after the replug and expects the module released by the next
    // pass and opened again by a later one, and the host to reach it.
    Outcome expectReleasedAndReopened()
    {
        Outcome outcome;
        outcome.released = releasedByTheNextPass();
        EXPECT_TRUE(outcome.released) << "the window stayed up, or the run went on";
        EXPECT_FALSE(m_controller.calibDlg->isVisible());
        EXPECT_TRUE(reopened());
        outcome.reached = !m_module.receivedCommands().empty();
        EXPECT_TRUE(outcome.reached) << "nothing reached the module after the replug";
        return outcome;
    }

    // One line of figures for the note.
    static void print(const char* program, const char* phase, const Outcome& outcome, bool nextRunWorked)
    {
        std::printf("[ replug ] %s, 1 s unplug during %s: released by the next pass %d, a report reached the module "
                    "after the replug %d, the next calibration worked %d\n",
                    program, phase, outcome.released, outcome.reached, nextRunWorked);
    }

private:
    // Waits for the watch's first report after the replug; true when it released the module, the
    // run ended and the calibration window hidden by then, within the watch's next pass.
    bool releasedByTheNextPass()
    {
        if (!linktest::spinUntil([&] { return m_reports.size() > m_reportsBefore; }, kWatchPatienceMs))
            return false;
        const StateReport& next = m_reports[m_reportsBefore];
        const bool released = !next.enabled && !next.calibrationShown && next.step == 0;
        return released && next.enumerations - m_enumerationsAtReplug <= 1;
    }
    // Waits until a later pass has opened the module again and the firmware it answered is known.
    bool reopened()
    {
        return linktest::spinUntil(
            [&] {
                return m_reports.size() > m_reportsBefore + 1 && m_reports.back().enabled && m_controller.isConnected()
                       && m_controller.currentDeviceType() != DEVICE_NONE;
            },
            kWatchPatienceMs);
    }

    Controller& m_controller;
    simtest::ObservedBackend& m_bus;
    simulator::SimulatedModule& m_module;
    QObject m_receiver;  // GUI-thread receiver of the controller's reports
    std::vector<StateReport> m_reports;
    size_t m_reportsBefore = 0;
    int m_enumerationsAtReplug = 0;
};

}  // namespace replugtest
