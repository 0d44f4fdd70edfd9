// Feeds arbitrary host writes to the simulated module's command parser (hostWrite). Each write
// takes a flags byte and two length bytes from the input, then its own bytes: the flags choose
// the live interface, a stale session, a null buffer, a replug of the module before the write,
// and whether report number 0 is put in front. After each input the module has handled every
// command and its answers are read and dropped, so that inputs stay apart.
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "simulator/SimulatedModule.h"
#include "simulator/TestPatternSource.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace ModuleProtocol;
using simulator::ModuleInterface;
using simulator::SimulatedModule;

namespace {

enum Flags : std::uint8_t {
    kLive = 1,          // write to the live interface
    kStaleSession = 2,  // a session the module is not in
    kReplug = 4,        // unplug and plug the module first
    kRawBytes = 8,      // no report number 0 in front
    kNullBuffer = 16,
};

// Longest wait for the module to handle one input's writes, in ms; reaching it is a hang.
constexpr int kHandleLimitMs = 10000;

// The test picture, drawn once: drawing it for every exposure would take most of each run.
class DrawnOnce : public simulator::ModuleImageSource {
public:
    cv::Mat capture(int kind, const simulator::CameraSettings& settings) override
    {
        static const cv::Mat image = simulator::TestPatternSource().capture(kind, settings);
        return image;
    }
    cv::Mat liveFrame(const simulator::CameraSettings& settings) override
    {
        static const cv::Mat image = simulator::TestPatternSource().liveFrame(settings);
        return image;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SimulatedModule* module =
        new SimulatedModule(simulator::ModuleGeneration::Newer, "fuzz", {}, std::make_shared<DrawnOnce>());
    unsigned char buffer[kWriteSize + 1];  // one byte more than the longest write the module takes
    std::size_t pos = 0;
    while (pos + 3 <= size) {
        const std::uint8_t flags = data[pos];
        const std::size_t length = (data[pos + 1] | (data[pos + 2] << 8)) % (sizeof buffer + 1);
        pos += 3;
        if (flags & kReplug) {
            module->unplug();
            module->plug();
        }
        std::memset(buffer, 0, sizeof buffer);
        const std::size_t head = (flags & kRawBytes) ? 0 : std::min<std::size_t>(length, 1);
        const std::size_t taken = std::min(length - head, size - pos);
        std::memcpy(buffer + head, data + pos, taken);
        pos += taken;
        const long session = module->session() + ((flags & kStaleSession) ? 1 : 0);
        module->hostWrite((flags & kLive) ? ModuleInterface::Live : ModuleInterface::Command, session,
                          (flags & kNullBuffer) ? nullptr : buffer, length);
    }
    if (!module->waitUntilHandled(std::chrono::milliseconds(kHandleLimitMs)))
        std::abort();
    unsigned char report[kReportSize];
    for (ModuleInterface interface : {ModuleInterface::Command, ModuleInterface::Live}) {
        while (module->hostRead(interface, module->session(), report, sizeof report, 0) > 0) {
        }
    }
    module->clearReceivedCommands();
    return 0;
}
