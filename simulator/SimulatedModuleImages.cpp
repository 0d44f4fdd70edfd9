// The simulated module's images: exposures and the calibration captures they leave, the capture
// blocks and runs the host asks for, live frames, and the data reports that carry them.
#include "simulator/SimulatedModule.h"

#include <cstring>

namespace simulator {

using namespace ModuleProtocol;

namespace {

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

void SimulatedModule::clearImages()
{
    for (cv::Mat& capture : m_captures)
        capture = blackImage(kCaptureWidth, kCaptureHeight);
    m_liveFrame = blackImage(kLiveWidth, kLiveHeight);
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
        m_queues[indexOf(interface)].push(session, report);
        ++m_imageReportsSent[indexOf(interface)];
    }
    if (!faults.stalled())
        push(interface, session, endCode, nullptr, 0, faults.endCopies(closing));
}

ImageLayout SimulatedModule::layout() const
{
    return m_generation == ModuleGeneration::Newer ? ImageLayout::Blocked : ImageLayout::Linear;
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
    return m_imageReportsSent[indexOf(interface)];
}

} // namespace simulator
