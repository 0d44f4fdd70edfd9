#pragma once

#include "T3SetupCtrl/link/HidApi.h"
#include "simulator/AnswerFaults.h"
#include "simulator/CalibrationExchanges.h"
#include "simulator/DoubledReports.h"
#include "simulator/ModuleImageSource.h"
#include "simulator/ModuleSurroundings.h"
#include "simulator/OlderExchanges.h"
#include "simulator/ReportFaults.h"
#include "simulator/ReportQueue.h"
#include "simulator/StoredCalibration.h"

#include <opencv2/core.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace simulator {

// The two generations of the module. They share the framing, the opening exchange, the live view
// and the fault injection; the older one takes every report twice, lays its images out linearly
// and has calibration exchanges of its own (OlderExchanges).
enum class ModuleGeneration { Newer, Older };

// The module's two vendor HID interfaces.
enum class ModuleInterface { Command = 0, Live = 1 };

// What the module keeps across power cycles, as a test or the environment chooses it.
struct ModuleSettings {
    unsigned char firmwareMajor = 51;
    unsigned char firmwareMinor = 12;
    // Option bytes: ceiling, rear, finger, lens (the older module reports the first three).
    std::array<unsigned char, 4> options{0, 0, 0, 3};
    // The EEPROM record handed out by DAT_EEPROM (newer module only).
    std::array<unsigned char, ModuleProtocol::kEepromSize> eeprom{};
};

// One report the host wrote, as the module received it.
struct ReceivedCommand {
    std::chrono::steady_clock::time_point at;  // when the write reached the module
    std::uint32_t code = 0;
    std::vector<unsigned char> payload;        // as many bytes as the length field says (<= 504)
    ModuleInterface interface = ModuleInterface::Command;
    // The older module's second copy of a report (DoubledReports): recorded, not acted on.
    bool copy = false;
};

// The module's state as the host's commands have left it.
struct ModuleState {
    bool trackingRunning = true;  // the module tracks touches on its own after power-up
    int touchMode = 0;            // CMD_SET_FINGER_TOUCH_MODE: 0 pen, 1 finger
    CameraSettings camera;        // gain, binning, image reverse
    std::map<unsigned short, unsigned char> registers;  // camera registers as last written
    ModuleSettings settings;      // firmware, option bytes, EEPROM record
    // Kept across power cycles: the last calibration and coordinate ratio the host wrote.
    std::optional<StoredCalibration> calibration;
    FixCoordRatio fixCoord;
    ManualStage manual;  // the manual calibration stage
    int setupAlives = 0;  // CMD_SETUP_ALIVE received since power-up (the older program's keep-alive)
    OlderCalibrationState older;  // the older module's calibration side
};

// A simulated pointer module: one model of the device behind its two HID interfaces. Commands
// written by the host are recorded and queued; a worker thread answers them as the module does,
// asynchronously, on the interface each answer belongs to. Captures are exposed from a
// ModuleImageSource after an exposure delay and kept by kind until the host fetches them.
//
// All public functions may be called from any thread. The module stays plugged in from
// construction until unplug().
class SimulatedModule {
public:
    using Clock = std::chrono::steady_clock;

    // Exposure time of a calibration capture, in ms: long enough for the host to be waiting for
    // the end report, short enough to keep a calibration fast.
    static constexpr int kExposureDelayMs = 40;

    // name makes the interface paths unique ("sim:<name>:ff00"). source may be null: the module
    // then sees a fixed test picture (TestPatternSource).
    SimulatedModule(ModuleGeneration generation, std::string name, ModuleSettings settings = {},
                    std::shared_ptr<ModuleImageSource> source = nullptr, ModuleSurroundings surroundings = {});
    ~SimulatedModule();
    SimulatedModule(const SimulatedModule&) = delete;
    SimulatedModule& operator=(const SimulatedModule&) = delete;

    ModuleGeneration generation() const { return m_generation; }
    unsigned short productId() const;

    // --- Enumeration and host access (used by SimulatedBackend's connections) ---

    // The listed interfaces while plugged in; empty while unplugged.
    std::vector<t3hid::hid_device_info> interfaces() const;
    // Finds the interface with this path; false when the path is not one of this module's.
    bool interfaceAt(const std::string& path, ModuleInterface* interface) const;
    // The current plug-in session, 0 while unplugged. A connection keeps the session it was
    // opened in and fails once it has changed.
    long session() const { return m_session.load(); }
    // One host write of a 513-byte buffer (report number 0, then the report; shorter buffers are
    // padded with 0). Returns length, or -1 for a stale session or a malformed buffer.
    int hostWrite(ModuleInterface interface, long session, const unsigned char* data, size_t length);
    // One host read of the next input report. Returns the bytes read, 0 on time-out, -1 for a
    // stale session.
    int hostRead(ModuleInterface interface, long session, unsigned char* data, size_t length, int milliseconds);

    // --- Test controls ---

    // Removes the module: it leaves the enumeration, open connections fail (read -1, write -1)
    // and every pending answer is dropped.
    void unplug();
    // Plugs it in again as after a power cycle: listed again, fresh opens work, the volatile
    // state (tracking, camera registers, captures) starts over; settings and calibration stay.
    void plug();
    bool plugged() const { return session() != 0; }
    // Lists or hides one interface in the enumeration (a module that lists only 0xFF00).
    void setInterfaceListed(ModuleInterface interface, bool listed);
    void setImageSource(std::shared_ptr<ModuleImageSource> source);
    // Faults applied to the calibration-capture reports and to the live-frame reports.
    void setCaptureFaults(const ReportFaults& faults);
    void setLiveFaults(const ReportFaults& faults);
    // Faults applied to the answers to the host's commands.
    void setAnswerFaults(const AnswerFaults& faults);
    // Time between two input reports handed to the host (both interfaces); zero: no pacing.
    void setReportPace(std::chrono::microseconds pace);
    // The older module's copy window (DoubledReports::setWindow); shorter ones make it act on
    // the copies of the host's reports too.
    void setCopyWindow(std::chrono::milliseconds window);
    // The pen pressed on the screen at point (pixels of the leftmost screen). The newer module,
    // tracking with a calibration, reports it as a touch; acted on by the worker soon after.
    void pressPen(cv::Point2d point);
    // How the simulated user presses the marks of a manual calibration.
    void setPenSettings(const PenSettings& settings);

    // --- Observation ---

    std::vector<ReceivedCommand> receivedCommands() const;
    // The received commands with this code, in order.
    std::vector<ReceivedCommand> receivedCommands(std::uint32_t code) const;
    void clearReceivedCommands();
    // Blocks until at least count commands with this code were received; false on time-out.
    bool waitForCommands(std::uint32_t code, size_t count, std::chrono::milliseconds timeout) const;
    // Blocks until every command received so far has been handled and its answers queued (an
    // exposure under way still answers later); false on time-out.
    bool waitUntilHandled(std::chrono::milliseconds timeout) const;
    ModuleState state() const;
    // A copy of the capture of kind 101, 102 or 103 as exposed (all 0 before its exposure), or of
    // the older module's image 1 or 2 as it sends it; empty for another kind.
    cv::Mat capturedImage(int kind) const;
    // A copy of the last live frame sent (all 0 before the first).
    cv::Mat lastLiveFrame() const;
    // The number of image data reports sent so far on the given interface (after faults).
    long imageReportsSent(ModuleInterface interface) const;

private:
    struct Command {
        long session;
        std::uint32_t code;
        std::vector<unsigned char> payload;
    };
    struct Timer {
        long session;
        std::function<void()> action;  // runs on the worker under m_stateMutex
    };
    class Context;  // the module as its exchange units see it

    void run();
    void handle(const Command& command);
    // Runs action on the worker thread after delay, unless the module is unplugged first.
    void schedule(long session, std::chrono::milliseconds delay, std::function<void()> action);
    // One answer, as many times as the answer faults say.
    void send(ModuleInterface interface, long session, std::uint32_t code, const unsigned char* payload,
              size_t length);
    // One report of this code and payload, copies times in a row.
    void push(ModuleInterface interface, long session, std::uint32_t code, const unsigned char* payload, size_t length,
              int copies);
    // Sends the data reports of the given sequence numbers of an image, shaped by faults; then
    // the end report (as often as the faults say for a transfer that closes a capture request,
    // `closing`), unless the faults have stalled the stream.
    void sendImage(ModuleInterface interface, long session, std::uint32_t dataCode, std::uint32_t endCode,
                   const cv::Mat& image, const std::vector<int>& sequences, ReportFaults& faults, bool closing);
    // The layout of this generation's images.
    ModuleProtocol::ImageLayout layout() const;
    void powerUp();
    // Every capture and the live frame all 0, as at power-up.
    void clearImages();
    // The index of an interface in the arrays kept per interface.
    static size_t indexOf(ModuleInterface interface) { return static_cast<size_t>(interface); }

    // Exchanges, each on the worker with m_stateMutex held.
    void answerVersion(long session);
    void answerOption(long session);
    void answerEeprom(long session);
    void writeRegister(const std::vector<unsigned char>& payload);
    void readRegister(long session, const std::vector<unsigned char>& payload);
    void expose(long session, int kind, std::uint32_t endCode);
    void sendCaptureBlock(long session, const std::vector<unsigned char>& payload);
    void sendCaptureRun(long session, const std::vector<unsigned char>& payload);
    void sendLiveFrame(long session);
    void refuse(long session, std::uint32_t code);
    cv::Mat* captureOfKind(int kind);
    // Writes the state file when the state has changed; worker with m_stateMutex held.
    void publishState();

    const ModuleGeneration m_generation;
    const std::string m_name;
    std::array<ReportQueue, 2> m_queues;  // input queues of the command and the live interface
    std::atomic<long> m_session{0};

    mutable std::mutex m_inboxMutex;  // guards the members below up to m_stop
    mutable std::condition_variable m_inboxChanged;
    std::deque<Command> m_inbox;
    bool m_handling = false;  // the worker is handling a command taken from m_inbox
    std::multimap<Clock::time_point, Timer> m_timers;
    std::vector<ReceivedCommand> m_received;
    DoubledReports m_doubled;  // the older module's copies
    std::array<bool, 2> m_listed{true, true};
    long m_nextSession = 1;
    bool m_stop = false;

    mutable std::mutex m_stateMutex;  // guards the model below: state, images, faults, source, counters
    ModuleState m_state;
    std::shared_ptr<ModuleImageSource> m_source;
    std::array<cv::Mat, 3> m_captures;   // kinds 101, 102, 103
    cv::Mat m_liveFrame;
    bool m_groupHold = false;            // 0x3008 = 0x42 latches register writes until 0x3008 = 0x02
    std::map<unsigned short, unsigned char> m_latched;
    ReportFaults m_captureFaults;
    ReportFaults m_liveFaults;
    AnswerFaults m_answerFaults;
    std::array<long, 2> m_imageReportsSent{0, 0};

    const ModuleSurroundings m_surroundings;
    std::unique_ptr<Context> m_context;
    std::unique_ptr<CalibrationExchanges> m_calibration;  // newer module only; under m_stateMutex
    std::unique_ptr<OlderExchanges> m_older;              // older module only; under m_stateMutex

    std::thread m_worker;  // last member: starts after everything above exists
};

} // namespace simulator
