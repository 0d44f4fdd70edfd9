#include "T3SetupCtrl/engine/t2cvutils.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

namespace t2cvutils {

unsigned char cvGet2DMono(const cv::Mat& image, int row, int col)
{
    return image.ptr<unsigned char>(row)[col];
}

void cvSet2DMono(cv::Mat& image, int row, int col, unsigned char value)
{
    image.ptr<unsigned char>(row)[col] = value;
}

namespace {

// q = min(255, floor(256 num / (den + 1))) for every numerator and denominator, 0 where den = 0:
// the division of each pixel becomes one lookup, [den][num]. Built once, 64 KiB.
const unsigned char* divisionTable()
{
    static const std::array<unsigned char, 256 * 256> table = [] {
        std::array<unsigned char, 256 * 256> t{};
        for (unsigned den = 1; den < 256; ++den)
            for (unsigned num = 0; num < 256; ++num)
                t[den * 256 + num] = static_cast<unsigned char>(std::min((num * 256u) / (den + 1u), 255u));
        return t;
    }();
    return table.data();
}

// The capture-sized top-left part of an image: the whole-image functions walk exactly one capture
// (720 rows of 1280 columns), whatever the header says beyond that.
cv::Mat capturePart(const cv::Mat& image)
{
    return image(cv::Rect(0, 0, kCaptureWidth, kCaptureHeight));
}

}  // namespace

void cvDiffrenceImageMono(const cv::Mat& a, const cv::Mat& b, cv::Mat& out)
{
    // Unsigned subtraction saturates at 0: a - b where a > b, else 0.
    cv::Mat target = capturePart(out);
    cv::subtract(capturePart(a), capturePart(b), target);
}

void cvDivideImageMono(const cv::Mat& num, const cv::Mat& den, cv::Mat& out)
{
    const unsigned char* table = divisionTable();
    cv::parallel_for_(cv::Range(0, kCaptureHeight), [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            const unsigned char* pn = num.ptr<unsigned char>(row);
            const unsigned char* pd = den.ptr<unsigned char>(row);
            unsigned char* po = out.ptr<unsigned char>(row);
            for (int col = 0; col < kCaptureWidth; ++col)
                po[col] = table[pd[col] * 256 + pn[col]];
        }
    });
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
