/*
 * Turns a link's signals into counts and copies that a test can compare. attach connects the
 * shared signals through record, which changes the stored values at once on the emitting thread
 * and counts a delivery on the GUI thread. openLikeTheWatch runs the opening on a second thread
 * while the caller waits, and installBothModules sorts the modules of one bus by generation.
 */
#include "tests/simulator/ModuleLinkHarness.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace linktest {

std::vector<std::uint32_t> codesOf(const std::vector<simulator::ReceivedCommand>& commands)
{
    std::vector<std::uint32_t> codes;
    for (const simulator::ReceivedCommand& c : commands)
        codes.push_back(c.code);
    return codes;
}

BothModules installBothModules()
{
    BothModules both;
    both.backend = simulator::backendForSelection("both");
    for (const auto& module : both.backend->modules())
        (module->generation() == simulator::ModuleGeneration::Older ? both.older : both.newer) = module;
    // A missing module fails the test here without ending it: the caller still gets the bus, with
    // that pointer null.
    EXPECT_TRUE(both.older && both.newer);
    t3hid::setBackend(both.backend);
    return both;
}

LinkRecorder::LinkRecorder()
    : m_onEmitter(std::make_unique<QObject>())
    , m_onGui(std::make_unique<QObject>())
{
}

void LinkRecorder::attach(ModuleLink* link)
{
    record(link, &ModuleLink::sigSetFWVersion, [](LinkSignals& s, QString text) {
        ++s.versions;
        s.version = text;
    });
    record(link, &ModuleLink::sigNewFrame, [](LinkSignals& s, unsigned char* buf, int size) {
        ++s.liveFrames;
        s.liveFrame.assign(buf, buf + size);
    });
    record(link, &ModuleLink::sigACNextStep, [](LinkSignals& s) { ++s.nextSteps; });
    record(link, &ModuleLink::sigACNewFrame, [](LinkSignals& s, unsigned char* buf, int size) {
        ++s.captures;
        if (size == ModuleProtocol::kCaptureBytes)
            s.capture.assign(buf, buf + size);
    });
    record(link, &ModuleLink::sigACCaptureFailed, [](LinkSignals& s, int kind) { s.captureFailures.push_back(kind); });
    record(link, &ModuleLink::sigSetCalibResult, [](LinkSignals& s, int result) { s.calibResults.push_back(result); });
}

void LinkRecorder::delivered()
{
    ++m_guiDeliveries;
    // One delivery on another thread clears the flag for good.
    m_allOnGuiThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool openLikeTheWatch(ModuleLink& link)
{
    std::atomic<int> opened{-1};  // -1 while the opening runs, then readDevHandle's result
    std::unique_ptr<QThread> watch(QThread::create([&] { opened = link.readDevHandle() ? 1 : 0; }));
    watch->start();
    EXPECT_TRUE(spinUntil([&] { return opened >= 0; }));
    // opened is set just before the thread ends, so the thread is joined before its QThread is
    // destroyed.
    watch->wait();
    return opened == 1;
}

} // namespace linktest
