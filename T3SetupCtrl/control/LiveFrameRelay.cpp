/*
 * Expands a grey frame to RGB in one process-wide buffer, to which the resulting image only
 * refers.
 */
#include "T3SetupCtrl/control/LiveFrameRelay.h"

#include <opencv2/imgproc.hpp>

unsigned char* rgb888Data = nullptr;

using ModuleProtocol::kLiveHeight;
using ModuleProtocol::kLiveWidth;

namespace {

constexpr int kRgbBytes = ModuleProtocol::kLiveFrameBytes * 3;  // 691,200

}  // namespace

void ConvertToQHalfMonoImage(const unsigned char* grey, QImage& out)
{
    if (rgb888Data == nullptr)
        rgb888Data = new unsigned char[kRgbBytes];
    const cv::Mat from(kLiveHeight, kLiveWidth, CV_8UC1, const_cast<unsigned char*>(grey));
    cv::Mat to(kLiveHeight, kLiveWidth, CV_8UC3, rgb888Data);
    cv::cvtColor(from, to, cv::COLOR_GRAY2RGB);  // writes into rgb888Data: the sizes match
    // The row length is given as 640 x 3 = 1920 bytes because the converted rows are packed
    // without padding.
    out = QImage(rgb888Data, kLiveWidth, kLiveHeight, kLiveWidth * 3, QImage::Format_RGB888);
}
