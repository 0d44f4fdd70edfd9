// The simulated module's sessions and dispatch: what the host sees of it through the HID seam
// (its interfaces, writes and reads), plugging and unplugging, the worker that handles each
// command and runs the timers, the answers of the opening, and the state it publishes. Its
// images and camera registers are in SimulatedModuleImages.cpp and SimulatedModuleRegisters.cpp.
#include "simulator/SimulatedModule.h"

#include "simulator/CommandLog.h"
#include "simulator/ModuleStateFile.h"
#include "simulator/ModuleStateJson.h"
#include "simulator/OlderStateJson.h"
#include "simulator/TestPatternSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace simulator {

using namespace ModuleProtocol;

namespace {

// Usage page and interface number of each interface, indexed by ModuleInterface.
constexpr unsigned short kUsagePages[2] = {kUsagePageCommand, kUsagePageLive};

// A module named "newer" has the paths "sim:newer:ff00" and "sim:newer:ff01". The name is all that
// tells modules apart, so it must be unique within a backend.
std::string pathOf(const std::string& name, ModuleInterface interface)
{
    return "sim:" + name + (interface == ModuleInterface::Command ? ":ff00" : ":ff01");
}

} // namespace

// The module as its exchange objects see it, by forwarding to private members. It takes no lock of
// its own: while a command or a timer action runs, the worker holds m_stateMutex and has let go of
// m_inboxMutex, which schedule() needs to take.
class SimulatedModule::Context : public ExchangeContext {
public:
    explicit Context(SimulatedModule& module)
        : m_module(module)
    {
    }
    ModuleState& state() override { return m_module.m_state; }
    // Looked up at each call because setImageSource() can replace the source; a reference kept
    // beyond the current command may dangle.
    ModuleImageSource& camera() override { return *m_module.m_source; }
    void answer(long session, std::uint32_t code, const unsigned char* payload, size_t length) override
    {
        m_module.send(ModuleInterface::Command, session, code, payload, length);
    }
    void schedule(long session, std::chrono::milliseconds delay, std::function<void()> action) override
    {
        m_module.schedule(session, delay, std::move(action));
    }
    const cv::Mat& exposedCapture(int kind) override
    {
        // A lasting empty matrix, so that a reference can be returned for a kind that has no
        // capture.
        static const cv::Mat none;
        const cv::Mat* capture = m_module.captureOfKind(kind);
        return capture != nullptr ? *capture : none;
    }
    void expose(long session, int kind, std::uint32_t endCode) override { m_module.expose(session, kind, endCode); }
    void sendCaptureReports(long session, std::uint32_t dataCode, std::uint32_t endCode, const cv::Mat& image,
                            const std::vector<int>& sequences, bool closing) override
    {
        // While the capture faults report a stall, nothing goes out at all, neither the data
        // reports nor the end code.
        if (!m_module.m_captureFaults.stalled())
            m_module.sendImage(ModuleInterface::Command, session, dataCode, endCode, image, sequences,
                               m_module.m_captureFaults, closing);
    }

private:
    SimulatedModule& m_module;
};

// One of m_calibration and m_older is made, by generation, and the other stays null; later methods
// test these pointers to choose their path. A null source becomes the test pattern, so m_source
// can be dereferenced everywhere.
SimulatedModule::SimulatedModule(ModuleGeneration generation, std::string name, ModuleSettings settings,
                                 std::shared_ptr<ModuleImageSource> source, ModuleSurroundings surroundings)
    : m_generation(generation)
    , m_name(std::move(name))
    , m_source(source ? std::move(source) : std::make_shared<TestPatternSource>())
    , m_surroundings(std::move(surroundings))
    , m_context(std::make_unique<Context>(*this))
{
    if (generation == ModuleGeneration::Newer)
        m_calibration = std::make_unique<CalibrationExchanges>(*m_context, m_surroundings);
    else
        m_older = std::make_unique<OlderExchanges>(*m_context, m_surroundings);
    // Must precede plug(), whose powerUp() carries the settings over and derives the touch mode
    // from them.
    m_state.settings = settings;
    plug();
    // Started last, since run() uses the state, the exchanges and the session prepared above.
    m_worker = std::thread(&SimulatedModule::run, this);
}

SimulatedModule::~SimulatedModule()
{
    // Drops the waiting commands and timers, so the worker has at most the step in progress to
    // finish before join() returns.
    unplug();
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        // Set under the mutex of the wait: otherwise the worker could test m_stop, miss the
        // notification and then sleep for good.
        m_stop = true;
    }
    m_inboxChanged.notify_all();
    m_worker.join();
}

unsigned short SimulatedModule::productId() const
{
    return m_generation == ModuleGeneration::Newer ? kProductId : kOlderProductId;
}

std::vector<t3hid::hid_device_info> SimulatedModule::interfaces() const
{
    std::vector<t3hid::hid_device_info> list;
    if (!plugged())
        return list;
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    for (ModuleInterface interface : {ModuleInterface::Command, ModuleInterface::Live}) {
        if (!m_listed[indexOf(interface)])
            continue;
        t3hid::hid_device_info info;
        info.path = pathOf(m_name, interface);
        info.vendor_id = kVendorId;
        info.product_id = productId();
        info.usage_page = kUsagePages[indexOf(interface)];
        info.usage = 1;
        info.interface_number = static_cast<int>(indexOf(interface));
        info.product_string = L"Simulated pointer module";
        list.push_back(std::move(info));
    }
    return list;
}

// A comparison of names alone: it also returns true while the module is unplugged or the interface
// is not listed. The interface pointer may be null when just the answer is wanted.
bool SimulatedModule::interfaceAt(const std::string& path, ModuleInterface* interface) const
{
    for (ModuleInterface candidate : {ModuleInterface::Command, ModuleInterface::Live}) {
        if (path == pathOf(m_name, candidate)) {
            if (interface != nullptr)
                *interface = candidate;
            return true;
        }
    }
    return false;
}

// Returns the full length once the report is taken, or -1 with nothing recorded or queued. It does
// not wait for the command to be handled; the worker does that later.
int SimulatedModule::hostWrite(ModuleInterface interface, long session, const unsigned char* data, size_t length)
{
    // While unplugged, m_session is 0 too, so a 0 from the caller would match it and has to be
    // refused by itself.
    if (session == 0 || session != m_session.load())
        return -1;
    // One unnumbered output report: report number 0, then at most 512 report bytes.
    if (data == nullptr || length < 1 || length > static_cast<size_t>(kWriteSize) || data[0] != 0)
        return -1;
    // Filled with zeros, so a short write counts as a padded report: a length of 1 gives code 0
    // and an empty payload.
    Report report{};
    std::memcpy(report.data(), data + 1, length - 1);

    const std::uint32_t code = readU32(report.data() + kCodeOffset);
    // The length field is the host's word; the module takes no more than the report holds.
    const std::uint32_t payloadLength = std::min<std::uint32_t>(readU32(report.data() + kLengthOffset), kMaxPayload);
    // The payload has the announced size after the cut, even when the host wrote fewer bytes; the
    // rest reads as 0.
    std::vector<unsigned char> payload(report.begin() + kPayloadOffset, report.begin() + kPayloadOffset + payloadLength);

    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        // Checked again under the lock that unplug() holds when it ends the session. Without this,
        // a command could enter the inbox just after unplug() had emptied it.
        if (session != m_session.load())
            return -1;
        const Clock::time_point at = Clock::now();
        // The older module takes each report once, though the host writes it twice.
        const bool copy = m_generation == ModuleGeneration::Older && m_doubled.isCopy(report, at);
        // The record also keeps doubled reports and writes to the live interface, which never
        // reach the inbox. The payload is copied here and moved below, so this line has to come
        // first.
        m_received.push_back({at, code, payload, interface, copy});
        // The host writes nothing to the live interface; the module reads only commands.
        if (interface == ModuleInterface::Command && !copy)
            m_inbox.push_back({session, code, std::move(payload)});
        if (m_surroundings.commandLog)
            m_surroundings.commandLog->record(m_name.c_str(), interface == ModuleInterface::Command ? "ff00" : "ff01",
                                              code, copy);
    }
    // The worker and the waiting test methods share this condition variable, so waking just one
    // could pick a thread that has nothing to do.
    m_inboxChanged.notify_all();
    return static_cast<int>(length);
}

int SimulatedModule::hostRead(ModuleInterface interface, long session, unsigned char* data, size_t length,
                              int milliseconds)
{
    // The session check is left to the queue, which plug() opened under the session's number.
    return m_queues[indexOf(interface)].pop(session, data, length, milliseconds);
}

// Ends the session by setting it to 0 and dropping commands, timers and queues in one locked step.
// A command already being handled runs on; its answers carry the old session number. The general
// state is not reset here but at the next plug().
void SimulatedModule::unplug()
{
    if (m_calibration)
        m_calibration->unplugged();
    if (m_older)
        m_older->unplugged();
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    m_session = 0;
    m_inbox.clear();
    m_doubled.clear();
    m_timers.clear();
    for (ReportQueue& queue : m_queues)
        queue.close();
    // Lets the worker work out its wait anew and waitUntilHandled() see the emptied inbox.
    m_inboxChanged.notify_all();
}

void SimulatedModule::plug()
{
    if (plugged())
        return;
    {
        // The state is rebuilt before the session opens, so the first command of the new session
        // cannot meet leftovers of the last one.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        powerUp();
    }
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    // Each plugging takes a fresh number, which is how connections, timers and answers of earlier
    // sessions are recognised.
    const long session = m_nextSession++;
    for (ReportQueue& queue : m_queues)
        queue.open(session);
    // Published after the queues are open, so whoever reads the new number finds queues that
    // accept it.
    m_session = session;
}

// Resets the state as a loss of power would, apart from the settings, the stored calibration and
// the fixCoord ratio, which survive. The caller holds m_stateMutex.
void SimulatedModule::powerUp()
{
    const ModuleSettings settings = m_state.settings;
    const std::optional<StoredCalibration> calibration = m_state.calibration;
    const FixCoordRatio fixCoord = m_state.fixCoord;
    m_state = ModuleState{};
    m_state.settings = settings;
    m_state.calibration = calibration;
    m_state.fixCoord = fixCoord;
    // CMD_SET_FINGER_TOUCH_MODE writes its mode into options[2], so the mode last set by the host
    // comes back after a replug.
    m_state.touchMode = settings.options[2] != 0 ? 1 : 0;
    m_groupHold = false;
    m_latched.clear();
    clearImages();
    if (m_calibration) {
        m_calibration->poweredUp();
        // The registers mirror the camera gain in two bytes: a gain of 300 (0x012C) gives 0x01
        // high and 0x2C low.
        m_state.registers[kRegGainHigh] = static_cast<unsigned char>(m_state.camera.gain >> 8);
        m_state.registers[kRegGainLow] = static_cast<unsigned char>(m_state.camera.gain & 0xFF);
    }
    if (m_older)
        m_older->poweredUp();
}

// Changes what interfaces() reports, and so what can be newly opened. Connections already open go
// on working, because hostWrite() does not look at m_listed.
void SimulatedModule::setInterfaceListed(ModuleInterface interface, bool listed)
{
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    m_listed[indexOf(interface)] = listed;
}

void SimulatedModule::setImageSource(std::shared_ptr<ModuleImageSource> source)
{
    // The worker holds this mutex through a whole command, so the new source takes effect between
    // commands, not in the middle of one.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_source = source ? std::move(source) : std::make_shared<TestPatternSource>();
}

void SimulatedModule::setCaptureFaults(const ReportFaults& faults)
{
    // The worker reads the faults while it holds this mutex, so a change waits for the command in
    // progress; the two setters below work alike.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_captureFaults = faults;
}

void SimulatedModule::setAnswerFaults(const AnswerFaults& faults)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_answerFaults = faults;
}

void SimulatedModule::setLiveFaults(const ReportFaults& faults)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_liveFaults = faults;
}

void SimulatedModule::setReportPace(std::chrono::microseconds pace)
{
    for (ReportQueue& queue : m_queues)
        queue.setPace(pace);
}

void SimulatedModule::setCopyWindow(std::chrono::milliseconds window)
{
    // hostWrite() consults m_doubled under m_inboxMutex, hence this lock and not the state's.
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    m_doubled.setWindow(window);
}

void SimulatedModule::pressPen(cv::Point2d point)
{
    // Queued as a timer without delay, so the press runs on the worker under m_stateMutex like a
    // command, after the commands already waiting. An older module has no m_calibration, and the
    // press does nothing.
    schedule(session(), std::chrono::milliseconds(0), [this, point] {
        if (m_calibration)
            m_calibration->pressPen(point);
    });
}

void SimulatedModule::setPenSettings(const PenSettings& settings)
{
    if (m_calibration)
        m_calibration->setPenSettings(settings);
    if (m_older)
        m_older->setPenSettings(settings);
}

std::vector<ReceivedCommand> SimulatedModule::receivedCommands() const
{
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    // The record survives unplugging and grows until clearReceivedCommands() empties it.
    return m_received;
}

std::vector<ReceivedCommand> SimulatedModule::receivedCommands(std::uint32_t code) const
{
    std::vector<ReceivedCommand> matching;
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    std::copy_if(m_received.begin(), m_received.end(), std::back_inserter(matching),
                 [code](const ReceivedCommand& c) { return c.code == code; });
    return matching;
}

void SimulatedModule::clearReceivedCommands()
{
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    m_received.clear();
}

// Counts over the whole record since the last clear, doubled reports included, so one command
// written twice to the older module counts as 2. Received does not mean handled: follow with
// waitUntilHandled() before looking at the state. False means the time ran out.
bool SimulatedModule::waitForCommands(std::uint32_t code, size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_inboxMutex);
    return m_inboxChanged.wait_for(lock, timeout, [&] {
        return static_cast<size_t>(std::count_if(m_received.begin(), m_received.end(),
                                                 [code](const ReceivedCommand& c) { return c.code == code; }))
               >= count;
    });
}

bool SimulatedModule::waitUntilHandled(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_inboxMutex);
    // An empty inbox is not enough, since the worker takes a command out before it handles it;
    // m_handling covers that gap. Timers are not waited for, so actions a command has scheduled
    // may still be due.
    return m_inboxChanged.wait_for(lock, timeout, [&] { return m_inbox.empty() && !m_handling; });
}

ModuleState SimulatedModule::state() const
{
    // Waits for the command or timer action in progress, so the copy never shows one half done.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

// The worker's loop takes one step a pass: stop, else the oldest command, else the earliest due
// timer, else sleep. A due timer therefore waits until the inbox is empty. m_inboxMutex is
// released before m_stateMutex is taken, because actions call schedule() with the state locked;
// taking the two in the opposite order elsewhere could deadlock.
void SimulatedModule::run()
{
    std::unique_lock<std::mutex> lock(m_inboxMutex);
    for (;;) {
        if (m_stop)
            return;
        if (!m_inbox.empty()) {
            Command command = std::move(m_inbox.front());
            m_inbox.pop_front();
            // Set in the same locked step as the removal, so waitUntilHandled() cannot see an
            // empty inbox and an idle worker in between.
            m_handling = true;
            lock.unlock();
            {
                std::lock_guard<std::mutex> stateLock(m_stateMutex);
                handle(command);
                // Still under the state lock, so the published state is the one this command left
                // behind.
                publishState();
            }
            lock.lock();
            m_handling = false;
            m_inboxChanged.notify_all();
            continue;
        }
        if (!m_timers.empty() && m_timers.begin()->first <= Clock::now()) {
            // Moved out and erased before the lock is released: the action may add timers, and
            // unplug() may clear them all meanwhile.
            Timer timer = std::move(m_timers.begin()->second);
            m_timers.erase(m_timers.begin());
            lock.unlock();
            {
                std::lock_guard<std::mutex> stateLock(m_stateMutex);
                // The session can end between the unlocking and this point. The action is then
                // dropped, though the state is published all the same.
                if (timer.session == m_session.load())
                    timer.action();
                publishState();
            }
            lock.lock();
            continue;
        }
        if (m_timers.empty()) {
            // Nothing is assumed about why a wait ends; the next pass tests the stop flag, the
            // inbox and the timers again.
            m_inboxChanged.wait(lock);
        } else {
            // A copy: the wait lets go of the lock, and unplug() may free the timer meanwhile.
            const Clock::time_point due = m_timers.begin()->first;
            m_inboxChanged.wait_until(lock, due);
        }
    }
}

// May be called with m_stateMutex held, as actions do, but not with m_inboxMutex, which it locks
// itself. An action for a session that is no longer current is dropped without notice.
void SimulatedModule::schedule(long session, std::chrono::milliseconds delay, std::function<void()> action)
{
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        if (session != m_session.load())
            return;
        m_timers.emplace(Clock::now() + delay, Timer{session, std::move(action)});
    }
    // The new timer may be due before the one the worker is sleeping for, so it has to work out
    // its wait again.
    m_inboxChanged.notify_all();
}

// Runs on the worker with m_stateMutex held. Codes are tried in stages: those common to both
// generations, then the exchanges of the module's generation, then the newer module's registers,
// record and captures. A code matched early never reaches a later stage, and one that none takes
// is answered with a refusal.
void SimulatedModule::handle(const Command& command)
{
    const long session = command.session;
    const std::vector<unsigned char>& payload = command.payload;
    // What both generations take alike.
    switch (command.code) {
    case CMD_SENDVERSION:
        answerVersion(session);
        return;
    case CMD_SEND_OPTION:
        answerOption(session);
        return;
    case CMD_STOP_TRACKING:
        m_state.trackingRunning = false;
        return;
    case CMD_START_TRACKING:
        m_state.trackingRunning = true;
        return;
    case CMD_IIC_RD:
        readRegister(session, payload);
        return;
    case CMD_SETUP_ALIVE:
        ++m_state.setupAlives;
        return;
    case CMD_SET_FINGER_TOUCH_MODE:
        // A payload too short for the number is ignored without an answer, here and in the two
        // cases below. Any non-zero value counts as 1: a 5 sets the mode and options[2] to 1,
        // which the next option answer reports.
        if (payload.size() >= 4) {
            m_state.touchMode = readI32(payload.data()) != 0 ? 1 : 0;
            m_state.settings.options[2] = static_cast<unsigned char>(m_state.touchMode);
        }
        return;
    case CMD_SET_MONO_BIN:
        if (payload.size() >= 4)
            m_state.camera.binning = readI32(payload.data());
        return;
    case CMD_SET_IMAGE_REVERSE:
        if (payload.size() >= 4)
            m_state.camera.imageReverse = readI32(payload.data());
        return;
    case CMD_SENDFRAME:
        sendLiveFrame(session);
        return;
    default:
        break;
    }
    // This branch always returns, so the code after it runs for the newer module alone and can use
    // m_calibration without a test.
    if (m_older) {
        // The older module has no EEPROM record and no exchange of the newer module's own.
        if (OlderExchanges::handles(command.code))
            m_older->handle(session, command.code, payload);
        else
            refuse(session, command.code);
        return;
    }
    if (CalibrationExchanges::handles(command.code)) {
        m_calibration->handle(session, command.code, payload);
        return;
    }
    switch (command.code) {
    case CMD_IIC_WR:
        writeRegister(payload);
        return;
    case CMD_GET_EEPROM:
        answerEeprom(session);
        return;
    case CMD_AC_BLACK_START:
        expose(session, kImageKindBlack, RES_AC_BLACK_END);
        return;
    case CMD_AC_WHITE_START:
        expose(session, kImageKindWhite, RES_AC_WHITE_END);
        return;
    case CMD_AC_PATTERN_START:
        expose(session, kImageKindPattern, RES_AC_PATTERN_END);
        return;
    case CMD_AC_SENDIMG:
        sendCaptureBlock(session, payload);
        return;
    case CMD_AC_SENDIMG_PART:
        sendCaptureRun(session, payload);
        return;
    default:
        refuse(session, command.code);
        return;
    }
}

void SimulatedModule::send(ModuleInterface interface, long session, std::uint32_t code,
                           const unsigned char* payload, size_t length)
{
    // The answer faults decide how often the report is queued; callers of push() give that number
    // themselves. m_answerFaults is guarded by m_stateMutex, which must be held here.
    push(interface, session, code, payload, length, m_answerFaults.copies());
}

void SimulatedModule::push(ModuleInterface interface, long session, std::uint32_t code, const unsigned char* payload,
                           size_t length, int copies)
{
    // Zero-filled, so the bytes after the payload go out as 0.
    Report report{};
    // Cut before the length field is written, so the header states what the report really holds.
    length = std::min(length, static_cast<size_t>(kMaxPayload));
    writeU32(report.data() + kCodeOffset, code);
    writeU32(report.data() + kLengthOffset, static_cast<std::uint32_t>(length));
    // A payload of length 0 may come with a null pointer, which must not reach memcpy.
    if (length > 0)
        std::memcpy(report.data() + kPayloadOffset, payload, length);
    // An answer of an earlier session is dropped: the host that asked has gone.
    for (int copy = 0; copy < copies; ++copy)
        m_queues[indexOf(interface)].push(session, report);
}

void SimulatedModule::answerVersion(long session)
{
    // uint16: low byte major, high byte minor.
    const unsigned char version[2] = {m_state.settings.firmwareMajor, m_state.settings.firmwareMinor};
    // Version 51.12 goes out as the bytes 51 and 12, which read as the little-endian number
    // 0x0C33.
    send(ModuleInterface::Command, session, DAT_VERSION, version, sizeof version);
}

void SimulatedModule::answerOption(long session)
{
    // The older module reports ceiling, rear and finger; the newer one adds the lens.
    const size_t length = m_generation == ModuleGeneration::Newer ? 4 : 3;
    send(ModuleInterface::Command, session, DAT_OPTION, m_state.settings.options.data(), length);
}

void SimulatedModule::answerEeprom(long session)
{
    send(ModuleInterface::Command, session, DAT_EEPROM, m_state.settings.eeprom.data(), m_state.settings.eeprom.size());
}

void SimulatedModule::refuse(long session, std::uint32_t code)
{
    // The refusal carries the refused code as its payload, so the host can tell which command it
    // belongs to.
    unsigned char payload[4];
    writeU32(payload, code);
    send(ModuleInterface::Command, session, RES_NAK, payload, sizeof payload);
}

// Called after each command and timer action with m_stateMutex held, and does nothing when there
// is no state file. The true camera is passed on when groundTruth() knows it and as null
// otherwise.
void SimulatedModule::publishState()
{
    if (!m_surroundings.stateFile)
        return;
    CameraModel truth;
    cv::Size window;
    // The older module has to leave inside this branch, because m_calibration is null for it.
    if (m_older) {
        const bool known = m_older->groundTruth(&truth, &window);
        m_surroundings.stateFile->publish(QStringLiteral("older"),
                                          olderModuleStateJson(m_state, known ? &truth : nullptr, window));
        return;
    }
    const bool known = m_calibration->groundTruth(&truth, &window);
    m_surroundings.stateFile->publish(QStringLiteral("newer"), moduleStateJson(m_state, known ? &truth : nullptr, window));
}

} // namespace simulator
