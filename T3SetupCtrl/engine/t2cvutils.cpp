#include "T3SetupCtrl/engine/t2cvutils.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace t2cvutils {

unsigned char cvGet2DMono(const cv::Mat& image, int row, int col)
{
    return image.ptr<unsigned char>(row)[col];
}

void cvSet2DMono(cv::Mat& image, int row, int col, unsigned char value)
{
    image.ptr<unsigned char>(row)[col] = value;
}

// The whole-image functions walk exactly one capture (720 rows of 1280 columns): every image
// handed to them is capture-sized, and the walk does not depend on what the header says.
void cvDiffrenceImageMono(const cv::Mat& a, const cv::Mat& b, cv::Mat& out)
{
    for (int row = 0; row < kCaptureHeight; ++row) {
        const unsigned char* pa = a.ptr<unsigned char>(row);
        const unsigned char* pb = b.ptr<unsigned char>(row);
        unsigned char* po = out.ptr<unsigned char>(row);
        for (int col = 0; col < kCaptureWidth; ++col)
            po[col] = pa[col] > pb[col] ? static_cast<unsigned char>(pa[col] - pb[col]) : 0;
    }
}

void cvDivideImageMono(const cv::Mat& num, const cv::Mat& den, cv::Mat& out)
{
    for (int row = 0; row < kCaptureHeight; ++row) {
        const unsigned char* pn = num.ptr<unsigned char>(row);
        const unsigned char* pd = den.ptr<unsigned char>(row);
        unsigned char* po = out.ptr<unsigned char>(row);
        for (int col = 0; col < kCaptureWidth; ++col) {
            if (pd[col] == 0) {
                po[col] = 0;
                continue;
            }
            const unsigned q = (static_cast<unsigned>(pn[col]) * 256u) / (static_cast<unsigned>(pd[col]) + 1u);
            po[col] = static_cast<unsigned char>(std::min(q, 255u));
        }
    }
}

void cvMultiplyImageBin(const cv::Mat& mask, cv::Mat& image)
{
    for (int row = 0; row < kCaptureHeight; ++row) {
        const unsigned char* pm = mask.ptr<unsigned char>(row);
        unsigned char* pi = image.ptr<unsigned char>(row);
        for (int col = 0; col < kCaptureWidth; ++col) {
            if (pm[col] == 0)
                pi[col] = 0;
        }
    }
}

void FindCenterOfContour(const std::vector<cv::Point>& points, double* cx, double* cy)
{
    const cv::Moments m = cv::moments(points, false);
    // A contour that encloses no area has no centroid; (0, 0) is the engine's "not found".
    if (m.m00 == 0.0) {
        *cx = 0.0;
        *cy = 0.0;
        return;
    }
    *cx = m.m10 / m.m00;
    *cy = m.m01 / m.m00;
}

} // namespace t2cvutils
