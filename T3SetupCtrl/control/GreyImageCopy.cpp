/*
 * Wraps the received buffer in a matrix header without copying it, then copies channel 0 into
 * target.
 */
#include "T3SetupCtrl/control/GreyImageCopy.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <opencv2/core.hpp>

using ModuleProtocol::kCaptureHeight;
using ModuleProtocol::kCaptureWidth;

void copyGreyImage(const unsigned char* buf, int bytesPerPixel, cv::Mat& target)
{
    CV_Assert(buf != nullptr && bytesPerPixel >= 1 && bytesPerPixel <= 4);
    // Mat's constructor takes no const pointer; buf is only read.
    const cv::Mat received(kCaptureHeight, kCaptureWidth, CV_8UC(bytesPerPixel), const_cast<unsigned char*>(buf));
    cv::extractChannel(received, target, 0);
}
