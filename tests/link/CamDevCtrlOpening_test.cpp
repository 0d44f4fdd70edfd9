#include "tests/link/ScriptedLinkFixture.h"

#include "T3SetupCtrl/link/T2Utils.h"
#include "tests/link/BadImageReports.h"
#include "tests/link/SpinUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

using namespace ModuleProtocol;
using namespace linktest;

// ---------------------------------------------------------------------------------------------
// Presence, opening and the receive task

TEST_F(CamDevCtrlPresence, NeedsBothVendorInterfaces)
{
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned short, unsigned short>> interfaces;  // (product id, usage page)
        bool present;
    } cases[] = {
        {"none", {}, false},
        {"command only", {{0x0F8C, 0xFF00}}, false},
        {"both", {{0x0F8C, 0xFF00}, {0x0F8C, 0xFF01}}, true},
        {"both and a keyboard", {{0x0F8C, 0x0001}, {0x0F8C, 0xFF01}, {0x0F8C, 0xFF00}}, true},
        {"command and other page", {{0x0F8C, 0xFF00}, {0x0F8C, 0xFF02}}, false},
        {"older module", {{0x0DF0, 0xFF00}, {0x0DF0, 0xFF01}}, false},
    };
    link = std::make_unique<CamDevCtrl>();  // opens nothing, so the module behind the seam may change per case
    for (const Case& c : cases) {
        auto listed = std::make_shared<ScriptedBackend>();
        for (const auto& [product, page] : c.interfaces)
            listed->addInterface(page, 0x16D0, product);
        t3hid::setBackend(listed);
        EXPECT_EQ(link->GetNumCamera(false), c.present) << c.name;
    }
}

TEST_F(CamDevCtrlDeviceType, SetsMarkCountsByLens)
{
    link = std::make_unique<CamDevCtrl>();
    const struct {
        eLens lens;
        int ac;
        int mc;
    } cases[] = {{LENS_NONE, 0, 0}, {LENS_1, 20, 16}, {LENS_2, 20, 16}, {LENS_3, 20, 16}, {LENS_4, 20, 16},
                 {static_cast<eLens>(5), 0, 0}};
    for (const auto& c : cases) {
        link->SetDeviceType(DEVICE_TYPE_1, c.lens);
        EXPECT_EQ(MAX_CORNERS_WIDE_AC, c.ac) << c.lens;
        EXPECT_EQ(MAX_CORNERS_WIDE_MC, c.mc) << c.lens;
        EXPECT_EQ(link->deviceType(), DEVICE_TYPE_1);
    }
}

TEST_F(CamDevCtrlOpening, RecordedAnswersArriveAsSignalsOnTheGuiThread)
{
    listModule();
    link = std::make_unique<CamDevCtrl>();

    // What the signals point to is copied on the receive task as they are emitted, under a lock;
    // a receiver on the GUI thread that reads no argument shows where each signal arrives.
    std::mutex copiesMutex;  // guards versions, options and eeprom
    QStringList versions;
    QList<int> options;
    std::vector<unsigned char> eeprom;
    QObject::connect(
        link.get(), &CamDevCtrl::sigSetFWVersion, link.get(),
        [&](const QString& v) {
            std::lock_guard<std::mutex> lock(copiesMutex);
            versions << v;
        },
        Qt::DirectConnection);
    QObject::connect(
        link.get(), &CamDevCtrl::sigSetFWOption, link.get(),
        [&](unsigned char c, unsigned char r, unsigned char f, unsigned char l) {
            std::lock_guard<std::mutex> lock(copiesMutex);
            options << c << r << f << l;
        },
        Qt::DirectConnection);
    QObject::connect(
        link.get(), &CamDevCtrl::sigSetPrevTweak, link.get(),
        [&](unsigned char* p) {
            std::lock_guard<std::mutex> lock(copiesMutex);
            eeprom.assign(p, p + kEepromSize);
        },
        Qt::DirectConnection);
    QObject receiver;  // lives on the GUI thread: its slots run queued
    int delivered = 0;
    int nextSteps = 0;
    bool allOnGuiThread = true;
    const auto onGui = [&] {
        ++delivered;
        allOnGuiThread &= QThread::currentThread() == qApp->thread();
    };
    QObject::connect(link.get(), &CamDevCtrl::sigSetFWVersion, &receiver, onGui);
    QObject::connect(link.get(), &CamDevCtrl::sigSetFWOption, &receiver, onGui);
    QObject::connect(link.get(), &CamDevCtrl::sigSetPrevTweak, &receiver, onGui);
    QObject::connect(link.get(), &CamDevCtrl::sigACNextStep, &receiver, [&] {
        onGui();
        ++nextSteps;
    });

    command->queue(linktest::loadReportStream(T3_LINK_FIXTURE_DIR "/opening_answers.reports"));
    ASSERT_TRUE(link->readDevHandle());
    ASSERT_TRUE(linktest::spinUntil([&] { return nextSteps == 1 && delivered == 4; }));
    EXPECT_TRUE(allOnGuiThread);
    {
        std::lock_guard<std::mutex> lock(copiesMutex);
        EXPECT_EQ(versions, QStringList{QStringLiteral("51.05")});
        EXPECT_EQ(options, (QList<int>{1, 0, 1, 3}));
        ASSERT_EQ(eeprom.size(), static_cast<size_t>(kEepromSize));
        EXPECT_EQ(readI32(eeprom.data() + kEepromOffsetCountOffset), 2);
        float firstOffset;
        std::memcpy(&firstOffset, eeprom.data() + kEepromOffsetsOffset, sizeof firstOffset);
        EXPECT_EQ(firstOffset, 1.0f);
    }

    const std::vector<std::uint32_t> expected{CMD_STOP_TRACKING, CMD_SENDVERSION, CMD_SEND_OPTION, CMD_GET_EEPROM};
    EXPECT_EQ(writtenCodes(), expected);

    // Opening a connected module stops the task, reopens both interfaces and sends again.
    command->clearWritten();
    ASSERT_TRUE(link->readDevHandle());
    EXPECT_EQ(backend->openedPaths().size(), 4u);
    EXPECT_EQ(writtenCodes(), expected);
    EXPECT_TRUE(link->isReceiveTaskRunning());

    link.reset();
    EXPECT_EQ(linktest::writtenCode(command->written().back()), static_cast<std::uint32_t>(CMD_START_TRACKING));
}

TEST_F(CamDevCtrlOpening, FailsWhenOneInterfaceIsMissing)
{
    listModule(false);
    link = std::make_unique<CamDevCtrl>();
    EXPECT_FALSE(link->readDevHandle());
    EXPECT_FALSE(link->isReceiveTaskRunning());
    EXPECT_TRUE(command->written().empty());
    // The command interface that did open is closed at destruction after CMD_START_TRACKING.
    link.reset();
    ASSERT_EQ(command->written().size(), 1u);
    EXPECT_EQ(linktest::writtenCode(command->written()[0]), static_cast<std::uint32_t>(CMD_START_TRACKING));
}

TEST_F(CamDevCtrlReceive, LiveViewStopDrainsTheFrameWithoutEmitting)
{
    listModule();
    link = std::make_unique<CamDevCtrl>();
    ASSERT_TRUE(link->readDevHandle());
    link->DeleteThread();
    link->SetThreadAVMode(true);
    link->request_sendframe();
    link->CreateRecvPacketThread();
    int frames = 0;
    QObject receiver;  // on the GUI thread: counts what the receive task emits, queued
    QObject::connect(link.get(), &CamDevCtrl::sigNewFrame, &receiver, [&] { ++frames; });
    // Queued once the stop flag is set, so that the frame end is read by the drain.
    QTimer::singleShot(0, [&] {
        for (int s = 0; s < 3; ++s)
            live->queue(makeImageReport(DAT_IMAGE, s, kLiveFrameBytes, 496));
        live->queue(makeReport(DAT_IMGEND));
    });
    link->DeleteThread();
    EXPECT_FALSE(link->isReceiveTaskRunning());
    QCoreApplication::processEvents();  // delivers a frame signal the task might have queued
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(link->frameBuffer()[2 * 496], linktest::imageByte(2 * 496));

    // With nothing to read, the drain ends after two time-outs in a row.
    link->CreateRecvPacketThread();
    link->DeleteThread();
    EXPECT_FALSE(link->isReceiveTaskRunning());
}

TEST_F(CamDevCtrlReceive, AFailedReadOrWriteOnEitherInterfaceLosesTheModule)
{
    struct Case {
        const char* name;
        bool liveView;        // the receive task reads the live interface
        bool commandGone;     // the command interface fails
        bool liveGone;        // the live interface fails
        bool write;           // a command is written
        bool taskEndsItself;  // at its failed read
    };
    const Case cases[] = {
        {"a read of the command interface", false, true, false, false, true},
        {"a read of the live interface", true, false, true, false, true},
        {"a write to the command interface while the live one is read", true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend = std::make_shared<ScriptedBackend>();
        t3hid::setBackend(backend);
        listModule();
        link = std::make_unique<CamDevCtrl>();
        ASSERT_TRUE(link->readDevHandle());
        if (c.liveView) {
            link->DeleteThread();
            link->SetThreadAVMode(true);
            link->CreateRecvPacketThread();
        }
        EXPECT_FALSE(link->moduleLost());
        if (c.commandGone)
            command->unplug();
        if (c.liveGone)
            live->unplug();
        if (c.write)
            link->request_sendversion();
        EXPECT_TRUE(linktest::spinUntil([&] { return link->moduleLost(); }));
        T2Utils::mSleep(2 * ScriptedPort::kMaxWaitMs);  // reads of the live interface go on meanwhile
        EXPECT_EQ(link->isReceiveTaskRunning(), !c.taskEndsItself);
        link->DeleteThread();
        EXPECT_FALSE(link->isReceiveTaskRunning());
        link.reset();
    }
}

TEST_F(CamDevCtrlReceive, TaskThatOutlastsTheStopPollsEndsBeforeAnotherStartsOrTheLinkGoes)
{
    listModule();
    link = std::make_unique<CamDevCtrl>();
    ASSERT_TRUE(link->readDevHandle());
    // A slot that holds the receive task until the test lets it go: longer than DeleteThread polls.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    QObject::connect(
        link.get(), &CamDevCtrl::sigSetFWVersion, link.get(),
        [&](const QString&) {
            held = true;
            QElapsedTimer guard;  // never holds the task beyond a minute, whatever the test does
            guard.start();
            while (!release && guard.elapsed() < 60000)
                QThread::msleep(5);
            returned = true;
        },
        Qt::DirectConnection);
    command->queue(makeReport(DAT_VERSION, {0x33, 0x05}));
    ASSERT_TRUE(linktest::spinUntil([&] { return held.load(); }));
    link->DeleteThread();
    ASSERT_TRUE(link->isReceiveTaskRunning()) << "DeleteThread gives up after its polls";

    // The held task is let go soon after the restart was asked for.
    QTimer::singleShot(300, [&] { release = true; });
    link->CreateRecvPacketThread();
    EXPECT_TRUE(returned) << "the next reader started while the held one still ran";
    linktest::spinUntil([] { return false; }, 500);
    EXPECT_TRUE(link->isReceiveTaskRunning());
    EXPECT_EQ(command->mostReadsAtOnce(), 1) << "two readers on one interface";

    link.reset();
    EXPECT_TRUE(returned) << "the link went while its task still ran";
    EXPECT_EQ(command->readsUnderWay(), 0);
}
