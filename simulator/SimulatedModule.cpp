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

size_t index(ModuleInterface interface)
{
    return static_cast<size_t>(interface);
}

std::string pathOf(const std::string& name, ModuleInterface interface)
{
    return "sim:" + name + (interface == ModuleInterface::Command ? ":ff00" : ":ff01");
}

cv::Mat blackImage(int width, int height)
{
    return cv::Mat::zeros(height, width, CV_8UC1);
}

// An image from the source, or black when the source gave something else than asked for.
cv::Mat checkedImage(const cv::Mat& image, int width, int height)
{
    if (image.cols != width || image.rows != height || image.type() != CV_8UC1)
        return blackImage(width, height);
    return image.isContinuous() ? image : image.clone();
}

// Where the capture of kind 101, 102 or 103 is kept; -1 for any other kind. The kind comes from
// the host's command, so it is compared before anything is computed from it.
int captureSlot(int kind)
{
    return kind >= kImageKindBlack && kind <= kImageKindPattern ? kind - kImageKindBlack : -1;
}

std::vector<int> sequenceRange(int first, int last)
{
    std::vector<int> sequences;
    for (int s = first; s <= last; ++s)
        sequences.push_back(s);
    return sequences;
}

} // namespace

class SimulatedModule::Context : public ExchangeContext {
public:
    explicit Context(SimulatedModule& module)
        : m_module(module)
    {
    }
    ModuleState& state() override { return m_module.m_state; }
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
        static const cv::Mat none;
        const cv::Mat* capture = m_module.captureOfKind(kind);
        return capture != nullptr ? *capture : none;
    }
    void expose(long session, int kind, std::uint32_t endCode) override { m_module.expose(session, kind, endCode); }
    void sendCaptureReports(long session, std::uint32_t dataCode, std::uint32_t endCode, const cv::Mat& image,
                            const std::vector<int>& sequences, bool closing) override
    {
        if (!m_module.m_captureFaults.stalled())
            m_module.sendImage(ModuleInterface::Command, session, dataCode, endCode, image, sequences,
                               m_module.m_captureFaults, closing);
    }

private:
    SimulatedModule& m_module;
};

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
    m_state.settings = settings;
    plug();
    m_worker = std::thread(&SimulatedModule::run, this);
}

SimulatedModule::~SimulatedModule()
{
    unplug();
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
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
        if (!m_listed[index(interface)])
            continue;
        t3hid::hid_device_info info;
        info.path = pathOf(m_name, interface);
        info.vendor_id = kVendorId;
        info.product_id = productId();
        info.usage_page = kUsagePages[index(interface)];
        info.usage = 1;
        info.interface_number = static_cast<int>(index(interface));
        info.product_string = L"Simulated pointer module";
        list.push_back(std::move(info));
    }
    return list;
}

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

int SimulatedModule::hostWrite(ModuleInterface interface, long session, const unsigned char* data, size_t length)
{
    if (session == 0 || session != m_session.load())
        return -1;
    // One unnumbered output report: report number 0, then at most 512 report bytes.
    if (data == nullptr || length < 1 || length > static_cast<size_t>(kWriteSize) || data[0] != 0)
        return -1;
    Report report{};
    std::memcpy(report.data(), data + 1, length - 1);

    const std::uint32_t code = readU32(report.data() + kCodeOffset);
    // The length field is the host's word; the module takes no more than the report holds.
    const std::uint32_t payloadLength = std::min<std::uint32_t>(readU32(report.data() + kLengthOffset), kMaxPayload);
    std::vector<unsigned char> payload(report.begin() + kPayloadOffset, report.begin() + kPayloadOffset + payloadLength);

    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        if (session != m_session.load())
            return -1;
        const Clock::time_point at = Clock::now();
        // The older module takes each report once, though the host writes it twice.
        const bool copy = m_generation == ModuleGeneration::Older && m_doubled.isCopy(report, at);
        m_received.push_back({at, code, payload, interface, copy});
        // The host writes nothing to the live interface; the module reads only commands.
        if (interface == ModuleInterface::Command && !copy)
            m_inbox.push_back({session, code, std::move(payload)});
        if (m_surroundings.commandLog)
            m_surroundings.commandLog->record(m_name.c_str(), interface == ModuleInterface::Command ? "ff00" : "ff01",
                                              code, copy);
    }
    m_inboxChanged.notify_all();
    return static_cast<int>(length);
}

int SimulatedModule::hostRead(ModuleInterface interface, long session, unsigned char* data, size_t length,
                              int milliseconds)
{
    return m_queues[index(interface)].pop(session, data, length, milliseconds);
}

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
    m_inboxChanged.notify_all();
}

void SimulatedModule::plug()
{
    if (plugged())
        return;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        powerUp();
    }
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    const long session = m_nextSession++;
    for (ReportQueue& queue : m_queues)
        queue.open(session);
    m_session = session;
}

void SimulatedModule::powerUp()
{
    const ModuleSettings settings = m_state.settings;
    const std::optional<StoredCalibration> calibration = m_state.calibration;
    const FixCoordRatio fixCoord = m_state.fixCoord;
    m_state = ModuleState{};
    m_state.settings = settings;
    m_state.calibration = calibration;
    m_state.fixCoord = fixCoord;
    m_state.touchMode = settings.options[2] != 0 ? 1 : 0;
    m_groupHold = false;
    m_latched.clear();
    for (cv::Mat& capture : m_captures)
        capture = blackImage(kCaptureWidth, kCaptureHeight);
    if (m_calibration) {
        m_calibration->poweredUp();
        m_state.registers[kRegGainHigh] = static_cast<unsigned char>(m_state.camera.gain >> 8);
        m_state.registers[kRegGainLow] = static_cast<unsigned char>(m_state.camera.gain & 0xFF);
    }
    if (m_older)
        m_older->poweredUp();
    m_liveFrame = blackImage(kLiveWidth, kLiveHeight);
}

void SimulatedModule::setInterfaceListed(ModuleInterface interface, bool listed)
{
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    m_listed[index(interface)] = listed;
}

void SimulatedModule::setImageSource(std::shared_ptr<ModuleImageSource> source)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_source = source ? std::move(source) : std::make_shared<TestPatternSource>();
}

void SimulatedModule::setCaptureFaults(const ReportFaults& faults)
{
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
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    m_doubled.setWindow(window);
}

void SimulatedModule::pressPen(cv::Point2d point)
{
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
    return m_inboxChanged.wait_for(lock, timeout, [&] { return m_inbox.empty() && !m_handling; });
}

ModuleState SimulatedModule::state() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

cv::Mat SimulatedModule::capturedImage(int kind) const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    const int slot = captureSlot(kind);
    if (slot < 0)
        return m_older ? m_older->resultImageCopy(kind) : cv::Mat();
    return m_captures[static_cast<size_t>(slot)].clone();
}

cv::Mat SimulatedModule::lastLiveFrame() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_liveFrame.clone();
}

long SimulatedModule::imageReportsSent(ModuleInterface interface) const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_imageReportsSent[index(interface)];
}

void SimulatedModule::run()
{
    std::unique_lock<std::mutex> lock(m_inboxMutex);
    for (;;) {
        if (m_stop)
            return;
        if (!m_inbox.empty()) {
            Command command = std::move(m_inbox.front());
            m_inbox.pop_front();
            m_handling = true;
            lock.unlock();
            {
                std::lock_guard<std::mutex> stateLock(m_stateMutex);
                handle(command);
                publishState();
            }
            lock.lock();
            m_handling = false;
            m_inboxChanged.notify_all();
            continue;
        }
        if (!m_timers.empty() && m_timers.begin()->first <= Clock::now()) {
            Timer timer = std::move(m_timers.begin()->second);
            m_timers.erase(m_timers.begin());
            lock.unlock();
            {
                std::lock_guard<std::mutex> stateLock(m_stateMutex);
                if (timer.session == m_session.load())
                    timer.action();
                publishState();
            }
            lock.lock();
            continue;
        }
        if (m_timers.empty()) {
            m_inboxChanged.wait(lock);
        } else {
            // A copy: the wait lets go of the lock, and unplug() may free the timer meanwhile.
            const Clock::time_point due = m_timers.begin()->first;
            m_inboxChanged.wait_until(lock, due);
        }
    }
}

void SimulatedModule::schedule(long session, std::chrono::milliseconds delay, std::function<void()> action)
{
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        if (session != m_session.load())
            return;
        m_timers.emplace(Clock::now() + delay, Timer{session, std::move(action)});
    }
    m_inboxChanged.notify_all();
}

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
    push(interface, session, code, payload, length, m_answerFaults.copies());
}

void SimulatedModule::push(ModuleInterface interface, long session, std::uint32_t code, const unsigned char* payload,
                           size_t length, int copies)
{
    Report report{};
    length = std::min(length, static_cast<size_t>(kMaxPayload));
    writeU32(report.data() + kCodeOffset, code);
    writeU32(report.data() + kLengthOffset, static_cast<std::uint32_t>(length));
    if (length > 0)
        std::memcpy(report.data() + kPayloadOffset, payload, length);
    // An answer of an earlier session is dropped: the host that asked has gone.
    for (int copy = 0; copy < copies; ++copy)
        m_queues[index(interface)].push(session, report);
}

void SimulatedModule::sendImage(ModuleInterface interface, long session, std::uint32_t dataCode, std::uint32_t endCode,
                                const cv::Mat& image, const std::vector<int>& sequences, ReportFaults& faults,
                                bool closing)
{
    const long imageBytes = static_cast<long>(image.total());
    const unsigned char* pixels = image.ptr<unsigned char>(0);
    for (int sequence : faults.shape(sequences)) {
        const long offset = imagePlacementOffset(sequence, layout());
        const long dataBytes = imageReportDataBytes(sequence, imageBytes, layout());
        if (dataBytes < 0)
            continue;
        Report report{};
        writeU32(report.data() + kCodeOffset, dataCode);
        writeI32(report.data() + kLengthOffset, static_cast<std::int32_t>(kImageMinLength + dataBytes));
        writeI32(report.data() + kImageSequenceOffset, sequence);
        writeU32(report.data() + kImageTotalSizeOffset, static_cast<std::uint32_t>(imageBytes));
        std::memcpy(report.data() + kImageDataOffset, pixels + offset, static_cast<size_t>(dataBytes));
        m_queues[index(interface)].push(session, report);
        ++m_imageReportsSent[index(interface)];
    }
    if (!faults.stalled())
        push(interface, session, endCode, nullptr, 0, faults.endCopies(closing));
}

ImageLayout SimulatedModule::layout() const
{
    return m_generation == ModuleGeneration::Newer ? ImageLayout::Blocked : ImageLayout::Linear;
}

void SimulatedModule::answerVersion(long session)
{
    // uint16: low byte major, high byte minor.
    const unsigned char version[2] = {m_state.settings.firmwareMajor, m_state.settings.firmwareMinor};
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

void SimulatedModule::writeRegister(const std::vector<unsigned char>& payload)
{
    if (payload.size() < 3)
        return;
    const unsigned short reg = readU16(payload.data());
    const unsigned char value = payload[2];
    // The sensor's group hold: writes between 0x3008 = 0x42 and 0x3008 = 0x02 take effect
    // together at the release, so a gain never changes halfway through a frame.
    if (reg == kRegGroupHold) {
        m_state.registers[reg] = value;
        if (value == kGroupHoldStart) {
            m_groupHold = true;
        } else if (value == kGroupHoldEnd) {
            for (const auto& [latchedReg, latchedValue] : m_latched)
                m_state.registers[latchedReg] = latchedValue;
            m_latched.clear();
            m_groupHold = false;
        }
    } else if (m_groupHold) {
        m_latched[reg] = value;
    } else {
        m_state.registers[reg] = value;
    }
    m_state.camera.gain = static_cast<unsigned short>((m_state.registers[kRegGainHigh] << 8)
                                                      | m_state.registers[kRegGainLow]);
}

void SimulatedModule::readRegister(long session, const std::vector<unsigned char>& payload)
{
    if (payload.size() < 2)
        return;
    const unsigned short reg = readU16(payload.data());
    const auto known = m_state.registers.find(reg);
    const unsigned char answer[3] = {payload[0], payload[1],
                                     known == m_state.registers.end() ? static_cast<unsigned char>(0) : known->second};
    send(ModuleInterface::Command, session, CMD_IIC_RD, answer, sizeof answer);
}

cv::Mat* SimulatedModule::captureOfKind(int kind)
{
    const int slot = captureSlot(kind);
    return slot < 0 ? nullptr : &m_captures[static_cast<size_t>(slot)];
}

void SimulatedModule::expose(long session, int kind, std::uint32_t endCode)
{
    // The exposure starts now and ends after the exposure time; the camera sees the scene as
    // it is at the end, when the host has had time to change what the screen shows.
    schedule(session, std::chrono::milliseconds(kExposureDelayMs), [this, session, kind, endCode] {
        *captureOfKind(kind) = checkedImage(m_source->capture(kind, m_state.camera), kCaptureWidth, kCaptureHeight);
        send(ModuleInterface::Command, session, endCode, nullptr, 0);
    });
}

void SimulatedModule::sendCaptureBlock(long session, const std::vector<unsigned char>& payload)
{
    if (payload.size() < 2) {
        refuse(session, CMD_AC_SENDIMG);
        return;
    }
    const int kind = payload[0];
    const int block = payload[1];
    const cv::Mat* capture = captureOfKind(kind);
    if (capture == nullptr || block > kCaptureBlocks) {
        refuse(session, CMD_AC_SENDIMG);
        return;
    }
    if (m_captureFaults.stalled())
        return;
    // Block 80 closes the capture: only the end report.
    std::vector<int> sequences;
    if (block < kCaptureBlocks)
        sequences = sequenceRange(block * kReportsPerBlock, block * kReportsPerBlock + kReportsPerBlock - 1);
    sendImage(ModuleInterface::Command, session, DAT_AC_IMAGE, DAT_AC_IMGEND, *capture, sequences, m_captureFaults,
              block == kCaptureBlocks);
}

void SimulatedModule::sendCaptureRun(long session, const std::vector<unsigned char>& payload)
{
    if (payload.size() < 12) {
        refuse(session, CMD_AC_SENDIMG_PART);
        return;
    }
    const int kind = readI32(payload.data());
    const int first = readI32(payload.data() + 4);
    const int last = readI32(payload.data() + 8);
    const cv::Mat* capture = captureOfKind(kind);
    if (capture == nullptr || first < 0 || last < first || last >= kCaptureReports) {
        refuse(session, CMD_AC_SENDIMG_PART);
        return;
    }
    if (m_captureFaults.stalled())
        return;
    sendImage(ModuleInterface::Command, session, DAT_AC_IMAGE_PART, DAT_AC_IMAGE_PART_END, *capture,
              sequenceRange(first, last), m_captureFaults, false);
}

void SimulatedModule::sendLiveFrame(long session)
{
    if (m_liveFaults.stalled())
        return;
    m_liveFrame = checkedImage(m_source->liveFrame(m_state.camera), kLiveWidth, kLiveHeight);
    sendImage(ModuleInterface::Live, session, DAT_IMAGE, DAT_IMGEND, m_liveFrame,
              sequenceRange(0, imageReportCount(kLiveFrameBytes, layout()) - 1), m_liveFaults, false);
}

void SimulatedModule::refuse(long session, std::uint32_t code)
{
    unsigned char payload[4];
    writeU32(payload, code);
    send(ModuleInterface::Command, session, RES_NAK, payload, sizeof payload);
}

void SimulatedModule::publishState()
{
    if (!m_surroundings.stateFile)
        return;
    CameraModel truth;
    cv::Size window;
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
