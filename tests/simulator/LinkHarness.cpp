#include "LinkHarness.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace linktest {

void LinkFixture::SetUp()
{
    m_backend = std::make_shared<simulator::SimulatedBackend>();
    m_module = std::make_shared<simulator::SimulatedModule>(simulator::ModuleGeneration::Newer, "link",
                                                            moduleSettings(), moduleCamera(), moduleSurroundings());
    m_backend->addModule(m_module);
    t3hid::setBackend(m_backend);
    m_link = std::make_unique<CamDevCtrl>();
    record();
}

void LinkFixture::TearDown()
{
    m_link.reset();
    m_recorder.reset();
    m_guiReceiver.reset();
    t3hid::setBackend(nullptr);
}

void LinkFixture::record()
{
    m_recorder = std::make_unique<QObject>();
    QObject* recorder = m_recorder.get();
    CamDevCtrl* link = m_link.get();
    const auto update = [this](auto change) {
        std::lock_guard<std::mutex> lock(m_signalsMutex);
        change(m_signals);
    };
    // Called on the emitting thread, so that the copies are taken before the next report.
    const Qt::ConnectionType onEmitter = Qt::DirectConnection;
    QObject::connect(
        link, &CamDevCtrl::sigSetFWVersion, recorder,
        [update](QString text) {
            update([&](LinkSignals& s) {
                ++s.versions;
                s.version = text;
            });
        },
        onEmitter);
    QObject::connect(
        link, &CamDevCtrl::sigSetFWOption, recorder,
        [update](unsigned char ceiling, unsigned char rear, unsigned char finger, unsigned char lens) {
            update([&](LinkSignals& s) {
                ++s.options;
                s.optionBytes = {ceiling, rear, finger, lens};
            });
        },
        onEmitter);
    QObject::connect(
        link, &CamDevCtrl::sigSetPrevTweak, recorder,
        [update](unsigned char* record) {
            update([&](LinkSignals& s) {
                ++s.eeproms;
                s.eeprom.assign(record, record + ModuleProtocol::kEepromSize);
            });
        },
        onEmitter);
    QObject::connect(
        link, &CamDevCtrl::sigNewFrame, recorder,
        [update](unsigned char* buf, int size) {
            update([&](LinkSignals& s) {
                ++s.liveFrames;
                s.liveFrame.assign(buf, buf + size);
            });
        },
        onEmitter);
    QObject::connect(
        link, &CamDevCtrl::sigACNextStep, recorder, [update] { update([](LinkSignals& s) { ++s.nextSteps; }); },
        onEmitter);
    QObject::connect(
        link, &CamDevCtrl::sigACNewFrame, recorder,
        [update](unsigned char* buf, int size) {
            update([&](LinkSignals& s) {
                ++s.captures;
                if (size == ModuleProtocol::kCaptureBytes)
                    s.capture.assign(buf, buf + size);
            });
        },
        onEmitter);
    QObject::connect(
        link, &CamDevCtrl::sigACCaptureFailed, recorder,
        [update](int kind) { update([&](LinkSignals& s) { s.captureFailures.push_back(kind); }); }, onEmitter);

    // The GUI-thread receiver reads no argument: what the link points to may have changed by the
    // time a queued slot runs.
    m_guiReceiver = std::make_unique<QObject>();
    const auto delivered = [this] {
        ++m_guiDeliveries;
        m_allOnGuiThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    QObject* gui = m_guiReceiver.get();
    QObject::connect(link, &CamDevCtrl::sigSetFWVersion, gui, delivered);
    QObject::connect(link, &CamDevCtrl::sigSetFWOption, gui, delivered);
    QObject::connect(link, &CamDevCtrl::sigSetPrevTweak, gui, delivered);
    QObject::connect(link, &CamDevCtrl::sigNewFrame, gui, delivered);
    QObject::connect(link, &CamDevCtrl::sigACNextStep, gui, delivered);
    QObject::connect(link, &CamDevCtrl::sigACNewFrame, gui, delivered);
    QObject::connect(link, &CamDevCtrl::sigACCaptureFailed, gui, delivered);
}

bool LinkFixture::openLikeTheWatch()
{
    std::atomic<int> opened{-1};  // -1 while the opening runs, then readDevHandle's result
    std::unique_ptr<QThread> watch(QThread::create([&] { opened = m_link->readDevHandle() ? 1 : 0; }));
    watch->start();
    EXPECT_TRUE(spinUntil([&] { return opened >= 0; }));
    watch->wait();
    return opened == 1;
}

} // namespace linktest
