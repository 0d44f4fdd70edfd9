// The image side of the link: live frames and calibration captures placed in the frame buffer, the
// runs of a capture's missing reports asked for again, and a capture given up or abandoned.
#include "T3SetupCtrl/link/ModuleLink.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

using namespace ModuleProtocol;

int ModuleLink::signalledSize(std::uint32_t totalSize)
{
    return static_cast<int>(std::min<std::uint32_t>(totalSize, kFrameBufferBytes));
}

bool ModuleLink::placeImageDataLocked(const unsigned char* report, int reportCount, long imageBytes)
{
    const std::int32_t length = readI32(report + kLengthOffset);
    const std::int32_t sequence = readI32(report + kImageSequenceOffset);
    if (!imageReportFits(length, sequence, reportCount, imageBytes, m_profile.layout))
        return false;
    std::memcpy(m_frameBuffer.get() + imagePlacementOffset(sequence, m_profile.layout), report + kImageDataOffset,
                static_cast<size_t>(length - kImageMinLength));
    return true;
}

void ModuleLink::fillFrameBuffer(unsigned char value)
{
    QMutexLocker lock(&m_imageMutex);
    fillFrameBufferLocked(value);
}

void ModuleLink::fillFrameBufferLocked(unsigned char value)
{
    std::memset(m_frameBuffer.get(), value, kFrameBufferBytes);
}

bool ModuleLink::handleLiveImageLocked(const unsigned char* report)
{
    if (!placeImageDataLocked(report, m_profile.liveReports, kLiveFrameBytes))
        return false;
    m_liveTotalSize = readU32(report + kImageTotalSizeOffset);
    ++m_liveReportCount;
    return true;
}

void ModuleLink::handleLiveFrameEnd()
{
    std::uint32_t size = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        // Without data since the last frame end the newer link emits no empty frame and writes no
        // register; the older one ends every frame.
        if (m_liveReportCount == 0 && !m_profile.emitEmptyLiveFrames)
            return;
        m_liveReportCount = 0;
        size = m_liveTotalSize;
    }
    flushRegisterQueue();
    emit sigNewFrame(m_frameBuffer.get(), signalledSize(size));
}

void ModuleLink::endStalledCapture()
{
    int failedKind = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        if (!m_capture.stalled(CaptureRuns::Clock::now()))
            return;
        m_capture.fail();
        failedKind = m_capture.kind();
    }
    emit sigACCaptureFailed(failedKind);
}

void ModuleLink::initImageSeqData()
{
    QMutexLocker lock(&m_imageMutex);
    m_capture.clear();
}

void ModuleLink::startRequestMissedSeqRun()
{
    {
        QMutexLocker lock(&m_imageMutex);
        m_capture.setRunIndex(0);
    }
    requestMissedSeqRun();
}

void ModuleLink::requestMissedSeqRun()
{
    tRun run;
    int kind = 0;
    {
        QMutexLocker lock(&m_imageMutex);
        if (!m_capture.runPending())
            return;
        run = m_capture.currentRun();
        kind = m_capture.kind();
    }
    // Sent without the lock: the older module's doubled write sleeps 10 ms between its copies.
    send_ac_sendimg_part(kind, run.first, run.last);
}

void ModuleLink::abandonCapture()
{
    QMutexLocker lock(&m_imageMutex);
    if (m_capture.state() == CaptureRuns::State::Running)
        m_capture.fail();
}

QVector<ModuleLink::tRun> ModuleLink::missedRuns() const
{
    QMutexLocker lock(&m_imageMutex);
    return m_capture.runs();
}

int ModuleLink::runIndex() const
{
    QMutexLocker lock(&m_imageMutex);
    return m_capture.runIndex();
}

void ModuleLink::send_ac_sendimg_part(int kind, int first, int last)
{
    unsigned char payload[12];
    writeI32(payload, kind);
    writeI32(payload + 4, first);
    writeI32(payload + 8, last);
    SendCommand(payload, CMD_AC_SENDIMG_PART, sizeof payload);
}
