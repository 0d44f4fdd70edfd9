#include "setup-older/engine/CentrePatterns.h"

#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/engine/MarkerRecognition.h"
#include "T3SetupCtrl/engine/MarkerRefinement.h"
#include "T3SetupCtrl/engine/OrderedBatches.h"
#include "T3SetupCtrl/engine/t2cvutils.h"
#include "setup-older/engine/DiscCandidates.h"
#include "setup-older/engine/PatternGrid.h"
#include "setup-older/engine/ReferenceData.h"

#include <opencv2/imgproc.hpp>

#include <climits>
#include <cmath>
#include <vector>

namespace older {

namespace {

// A threshold needs this many of the six centre discs, each seen exactly once.
constexpr int kCentresNeeded = 5;
// Allowed deviation of a centre disc from its neighbour's standard offset, camera pixels.
constexpr double kRelativeTolerance = 20.0;
// Neighbouring centre indices: same row (1 apart) or adjacent rows (up to 4 apart).
constexpr int kNeighbourSpan = 4;
constexpr int kAspectModes = 4;

bool isZero(const QPointF& p)
{
    return p.x() == 0.0 && p.y() == 0.0;
}

// One threshold on the pattern image already masked by the screen: masking before or after the
// binarisation gives the same binary image, since every threshold is above 0.
bool centrePass(const cv::Mat& maskedPattern, const cv::Rect& rect, int threshold, tCenterPattern& out)
{
    out = tCenterPattern();
    QVector<QPointF> lists[kPatternCount];
    for (const DiscCandidate& c : findDiscCandidates(maskedPattern, threshold)) {
        const int i = SortPoint_New(rect, c.cx, c.cy);
        if (isCenterPattern(i))
            lists[i].append(QPointF(c.cx, c.cy));
    }
    int single = 0;
    for (int i : kCentrePatterns) {
        // Two blobs in one box (a disc and its hole, or a speck) make the whole threshold unsure.
        if (lists[i].size() > 1)
            return false;
        single += lists[i].size() == 1 ? 1 : 0;
    }
    if (single < kCentresNeeded)
        return false;
    for (int mode = 1; mode <= kAspectModes; ++mode) {
        if (!checkCenterPatternRelativePostion(lists, mode))
            continue;
        out.nAspectMode = mode;
        for (int i : kCentrePatterns) {
            if (!lists[i].isEmpty())
                out.ptPattern[i] = lists[i].first();
        }
        return true;
    }
    return false;
}

cv::Mat masked(const cv::Mat& pattern, const cv::Mat& screenMask)
{
    cv::Mat m = pattern.clone();
    t2cvutils::cvMultiplyImageBin(screenMask, m);
    return m;
}

}  // namespace

bool recogCenterPattern(const cv::Mat& pattern, const cv::Mat& screenMask, const cv::Rect& rect, int threshold,
                        tCenterPattern& out)
{
    return centrePass(masked(pattern, screenMask), rect, threshold, out);
}

bool checkCenterPatternRelativePostion(const QVector<QPointF>* candidates, int mode)
{
    // The window's aspect differs from the projector's: its content is squeezed along one axis.
    const double r = g_diffRatio;
    const double sx = mode == 3 || mode == 4 ? r : 1.0;
    const double sy = mode == 2 || mode == 4 ? 1.0 / r : 1.0;
    for (int i : kCentrePatterns) {
        for (int j : kCentrePatterns) {
            if (j <= i || j - i > kNeighbourSpan || candidates[i].isEmpty() || candidates[j].isEmpty())
                continue;
            const QPointF& ci = candidates[i].first();
            const QPointF& cj = candidates[j].first();
            const QPointF& si = g_ptStdCenterPattern[i];
            const QPointF& sj = g_ptStdCenterPattern[j];
            if (std::abs((ci.x() - cj.x()) - (si.x() - sj.x()) / sx) > kRelativeTolerance
                || std::abs((ci.y() - cj.y()) - (si.y() - sj.y()) / sy) > kRelativeTolerance)
                return false;
        }
    }
    return true;
}

bool recogCenterPatternAndCombine(const cv::Mat& pattern, const cv::Mat& screenMask, const cv::Rect& rect,
                                  QPointF* centres)
{
    struct Pass {
        bool passed = false;
        tCenterPattern result;
    };
    const cv::Mat maskedPattern = masked(pattern, screenMask);
    std::vector<tCenterPattern> results;
    runInOrderedBatches<Pass>(
        kThresholdCount,
        [&](size_t pass, Pass& p) { p.passed = centrePass(maskedPattern, rect, thresholdAt(int(pass)), p.result); },
        [&](size_t, const Pass& p) {
            if (p.passed)
                results.push_back(p.result);
            return true;
        });
    if (results.empty())
        return false;

    // The mode most thresholds agree on; the lower mode on a tie.
    int votes[kAspectModes + 1] = {};
    for (const tCenterPattern& r : results)
        ++votes[r.nAspectMode];
    int mode = 1;
    for (int m = 2; m <= kAspectModes; ++m) {
        if (votes[m] > votes[mode])
            mode = m;
    }

    int found = 0;
    for (int i = 0; i < kPatternCount; ++i) {
        centres[i] = QPointF(0.0, 0.0);
        if (!isCenterPattern(i))
            continue;
        QVector<QPointF> seen;
        for (const tCenterPattern& r : results) {
            if (r.nAspectMode == mode && !isZero(r.ptPattern[i]))
                seen.append(r.ptPattern[i]);
        }
        if (seen.isEmpty())
            continue;
        centres[i] = calcAverage(seen);
        ++found;
    }
    return found >= kCentresNeeded;
}

void generateValidRegion(const QPointF* centres, cv::Mat& validMask)
{
    int n = 0;
    int foundX = 0, foundY = 0, standardX = 0, standardY = 0;
    for (int i : kCentrePatterns) {
        if (isZero(centres[i]))
            continue;
        foundX += roundHalfUp(centres[i].x());
        foundY += roundHalfUp(centres[i].y());
        standardX += roundHalfUp(g_ptStdCenterPattern[i].x());
        standardY += roundHalfUp(g_ptStdCenterPattern[i].y());
        ++n;
    }
    if (n < kCentresNeeded)
        return;
    // Each mean in whole pixels (truncated) before the difference.
    const int dx = foundX / n - standardX / n;
    const int dy = foundY / n - standardY / n;
    cv::drawContours(validMask, g_vStdValidRegion, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), INT_MAX,
                     cv::Point(dx, dy));
    m_psCalibWide->shiftParameters(dx, dy);
}

}  // namespace older
