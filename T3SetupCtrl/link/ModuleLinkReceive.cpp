// The receive task of the link: the read loop on the command or the live interface, the drain of
// the live frame in flight when the live view stops, and the dispatch of the reports both modules
// share.
#include "T3SetupCtrl/link/ModuleLink.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

using namespace ModuleProtocol;

namespace {

// Read time-out of the receive loop in ms; bounds the delay of a stop request.
constexpr int kReadTimeoutMs = 500;
// Read time-out while draining the current live frame after a stop, in ms.
constexpr int kDrainTimeoutMs = 1000;

// A read of the receive loop is at most one report; anything shorter is padded with zeros, as
// the loop's zeroed buffer does for a short read.
struct PaddedReport {
    unsigned char bytes[kReportSize];
};

// Points at a full report: the bytes read, zero-padded to one report. Null when the read is
// shorter than the header or than the payload its length field announces (a length beyond one
// report counts as a full report).
const unsigned char* completeReport(const unsigned char* report, int length, PaddedReport& padded)
{
    if (report == nullptr || length < kHeaderSize)
        return nullptr;
    const std::uint32_t announced = std::min<std::uint32_t>(readU32(report + kLengthOffset), kMaxPayload);
    if (static_cast<std::uint32_t>(length - kHeaderSize) < announced)
        return nullptr;
    if (length >= kReportSize)
        return report;
    std::memset(padded.bytes, 0, sizeof padded.bytes);
    std::memcpy(padded.bytes, report, static_cast<size_t>(length));
    return padded.bytes;
}

} // namespace

void ModuleLink::receiveLoop()
{
    t3hid::hid_device* handle = nullptr;
    const bool av = m_avMode.load();
    {
        QMutexLocker lock(&m_handleMutex);
        if (m_cmdHandle == nullptr)
            return;
        handle = av ? m_liveHandle : m_cmdHandle;
    }
    if (handle == nullptr)
        return;

    PaddedReport buffer;
    while (!m_stopFlag) {
        const int read = readReport(handle, buffer.bytes, kReadTimeoutMs);
        if (read < 0)
            return;
        if (read > 0)
            dispatchReport(buffer.bytes, read);
        endStalledCapture();
    }
    if (av)
        drainLiveFrame(handle, buffer.bytes);
}

void ModuleLink::drainLiveFrame(t3hid::hid_device* handle, unsigned char* buffer)
{
    int misses = 0;
    for (;;) {
        const int read = readReport(handle, buffer, kDrainTimeoutMs);
        if (read < 0)
            return;
        if (read == 0) {
            if (++misses >= 2)
                return;
            continue;
        }
        switch (drainReport(buffer, read)) {
        case DrainResult::FrameEnd:
            return;
        case DrainResult::ImagePlaced:
        case DrainResult::ImageSkipped:
            misses = 0;
            break;
        case DrainResult::Dropped:
            break;
        }
    }
}

int ModuleLink::readReport(t3hid::hid_device* handle, unsigned char* buffer, int milliseconds)
{
    std::memset(buffer, 0, kReportSize);
    const int read = t3hid::hid_read_timeout(handle, buffer, kReportSize, milliseconds);
    // hidapi answers every read of a removed node with -1 at once: nothing more will come.
    if (read < 0)
        m_moduleLost = true;
    return read;
}

void ModuleLink::dispatchReport(const unsigned char* report, int length)
{
    PaddedReport padded;
    const unsigned char* r = completeReport(report, length, padded);
    if (r == nullptr)
        return;
    const std::uint32_t code = readU32(r + kCodeOffset);
    if (!dispatchOwnReport(code, r))
        dispatchSharedReport(code, r);
}

void ModuleLink::dispatchSharedReport(std::uint32_t code, const unsigned char* report)
{
    const unsigned char* payload = report + kPayloadOffset;
    switch (code) {
    case DAT_VERSION:
        emit sigSetFWVersion(versionText(payload[0], payload[1]));
        break;
    case CMD_IIC_RD:
        m_registerReadFlag = true;
        break;
    case DAT_IMAGE: {
        QMutexLocker lock(&m_imageMutex);
        handleLiveImageLocked(report);
        break;
    }
    case DAT_IMGEND:
        handleLiveFrameEnd();
        break;
    case RES_AC_BLACK_END:
    case RES_AC_WHITE_END:
    case RES_AC_PATTERN_END:
    case RES_AC_READY_END:
        emitACStepAnswer(code);
        break;
    case RES_MC_PATTERN_DONE:
        emit sigMCDone();
        break;
    case RES_MC_PATTERN_END:
        // The length is that of the index the pointer refers to, not the module's field: a
        // receiver takes 200 for a point list and would read that much here.
        m_pointIndex = static_cast<int>(readU32(payload));
        emit sigMCNextStep(&m_pointIndex, static_cast<int>(sizeof m_pointIndex));
        break;
    default:
        break;  // every other code is read and dropped
    }
}

ModuleLink::DrainResult ModuleLink::drainReport(const unsigned char* report, int length)
{
    PaddedReport padded;
    const unsigned char* r = completeReport(report, length, padded);
    if (r == nullptr)
        return DrainResult::Dropped;
    switch (readU32(r + kCodeOffset)) {
    case DAT_IMGEND:
        // The frame is abandoned without the frame-end handling: no signal, no register writes,
        // and its reports still count towards the next frame end.
        return DrainResult::FrameEnd;
    case DAT_IMAGE: {
        if (!m_profile.drainPlacesImages) {
            const bool fits = imageReportFits(readI32(r + kLengthOffset), readI32(r + kImageSequenceOffset),
                                              m_profile.liveReports, kLiveFrameBytes, m_profile.layout);
            return fits ? DrainResult::ImageSkipped : DrainResult::Dropped;
        }
        QMutexLocker lock(&m_imageMutex);
        return handleLiveImageLocked(r) ? DrainResult::ImagePlaced : DrainResult::Dropped;
    }
    default:
        return DrainResult::Dropped;
    }
}
