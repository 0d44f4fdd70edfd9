#include "T3SetupCtrl/engine/CaptureNormalisation.h"

#include "T3SetupCtrl/engine/t2cvutils.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kHistogramBins = 255;  // grey values 0 to 254; 255 (untouched ground) is not counted
constexpr int kMinRefineCount = 21;  // with 20 candidates or fewer they stay in ascending order
constexpr int kBandRank = 20;        // the band level sits between the 20th and 21st largest bins
constexpr int kMinSpacing = 5;       // grey levels; closer thresholds give nearly the same binarisation

bool isCaptureImage(const cv::Mat& image)
{
    return image.type() == CV_8UC1 && image.rows == t2cvutils::kCaptureHeight &&
           image.cols == t2cvutils::kCaptureWidth;
}

struct GreyCount {
    int grey;
    int count;
};

// Largest count first. The candidates' order depends on this exact exchange sort: an entry moves
// only past a strictly larger count, so ties end in the order the swaps leave them.
void sortByCountDescending(std::vector<GreyCount>& bins)
{
    const size_t n = bins.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (bins[j].count > bins[i].count)
                std::swap(bins[i], bins[j]);
        }
    }
}

} // namespace

void AC_GeneratePatternResultImage(const cv::Mat& black, const cv::Mat& white, const cv::Mat& pattern,
                                   cv::Mat& result)
{
    // Allocated once and reused by every later calibration.
    static cv::Mat psWBDiffImage(t2cvutils::kCaptureHeight, t2cvutils::kCaptureWidth, CV_8UC1);
    static cv::Mat psWPDiffImage(t2cvutils::kCaptureHeight, t2cvutils::kCaptureWidth, CV_8UC1);

    result.create(t2cvutils::kCaptureHeight, t2cvutils::kCaptureWidth, CV_8UC1);
    if (!isCaptureImage(black) || !isCaptureImage(white) || !isCaptureImage(pattern)) {
        result.setTo(255);  // no capture to compare: nothing is darker than the ground
        return;
    }
    t2cvutils::cvDiffrenceImageMono(white, black, psWBDiffImage);
    t2cvutils::cvDiffrenceImageMono(white, pattern, psWPDiffImage);
    t2cvutils::cvDivideImageMono(psWPDiffImage, psWBDiffImage, result);
    cv::bitwise_not(result, result);
}

void calcHistogram(const cv::Mat& image, cv::Mat& hist)
{
    const int channels[] = {0};
    const int histSize[] = {kHistogramBins};
    const float range[] = {0.0f, 255.0f};
    const float* ranges[] = {range};
    cv::calcHist(&image, 1, channels, cv::noArray(), hist, 1, histSize, ranges, true, false);
}

void selectThresholdUsingHistogram(const cv::Mat& image, std::vector<int>& candidates, bool refine)
{
    if (image.empty() || image.type() != CV_8UC1)
        return;
    cv::Mat hist;
    calcHistogram(image, hist);

    // A grey level is worth a pass when more than a tenth of an image row's worth of pixels has it.
    const int limit = image.cols / 10;
    for (int t = 1; t < kHistogramBins; ++t) {
        if (hist.at<float>(t) > static_cast<float>(limit))
            candidates.push_back(t);
    }
    if (!refine || static_cast<int>(candidates.size()) < kMinRefineCount)
        return;

    std::vector<GreyCount> bins;
    bins.reserve(kHistogramBins - 1);
    for (int t = 1; t < kHistogramBins; ++t)
        bins.push_back({t, static_cast<int>(hist.at<float>(t))});
    std::vector<GreyCount> sorted = bins;
    sortByCountDescending(sorted);

    const int band = (sorted[kBandRank - 1].count + sorted[kBandRank].count) / 2;
    int lo = -1;
    int hi = -1;
    for (const GreyCount& b : bins) {
        if (b.count >= band) {
            if (lo < 0)
                lo = b.grey;
            hi = b.grey;
        }
    }
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [lo, hi](int t) { return t < lo || t > hi; }),
                     candidates.end());

    std::vector<int> taken;
    for (const GreyCount& b : sorted) {
        if (std::find(candidates.begin(), candidates.end(), b.grey) == candidates.end())
            continue;
        const bool spaced = std::all_of(taken.begin(), taken.end(),
                                        [&b](int t) { return std::abs(b.grey - t) >= kMinSpacing; });
        if (spaced)
            taken.push_back(b.grey);
    }
    candidates = std::move(taken);
}
