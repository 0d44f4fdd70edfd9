/*
 * Turns the black, white and pattern captures into the two result images by saturating subtraction
 * and a threshold, working on local matrices until all steps are done.
 */
#include "simulator/ResultImages.h"

#include "simulator/ModuleCamera.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace simulator {

namespace {

bool isCapture(const cv::Mat& image)
{
    return image.rows == ModuleCamera::kHeight && image.cols == ModuleCamera::kWidth && image.type() == CV_8UC1;
}

}  // namespace

bool generateResultImages(const cv::Mat& black, const cv::Mat& white, const cv::Mat& pattern, ResultImages* out)
{
    if (!isCapture(black) || !isCapture(white) || !isCapture(pattern))
        return false;
    ResultImages images;
    // Fresh matrices are continuous; cv::subtract saturates at 0.
    cv::subtract(white, pattern, images.pattern);
    cv::Mat lit;
    cv::subtract(white, black, lit);
    cv::Mat binary;
    const double otsu = cv::threshold(lit, binary, 0.0, 255.0, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // When Otsu's level comes out at 3, the limit becomes 16, so a difference of 16 stays 0 and 17
    // gives 255.
    cv::threshold(lit, images.screen, std::max(otsu, kMinScreenContrast), 255.0, cv::THRESH_BINARY);
    *out = images;
    return true;
}

}  // namespace simulator
