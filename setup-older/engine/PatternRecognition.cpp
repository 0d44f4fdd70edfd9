/*
 * Finds the sixteen disc centres by narrowing the search in stages. The screen component of image
 * 2 frames the search for the centre discs, and those centres then yield the valid region and the
 * projection that precede the border search. The stages share one array of centres, in which (0,
 * 0) marks a disc not found. They also depend on globals: AC_CallFindPatternCenter has to set the
 * reference data and the two run objects before AC_FindPatternCenter_New starts.
 */
#include "setup-older/engine/PatternRecognition.h"

#include "T3SetupCtrl/engine/Calibration.h"
#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/engine/t2cvutils.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "setup-older/engine/BorderPatterns.h"
#include "setup-older/engine/CentrePatterns.h"
#include "setup-older/engine/ReferenceData.h"
#include "setup-older/engine/ScreenArea.h"

#include <QPointF>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace older {

namespace {

// A run needs this many of the 16 discs.
constexpr int kDiscsNeeded = 12;
// Aspect of the projected image by projector resolution.
constexpr double kFhdAspect = 16.0 / 9.0;
constexpr double kOtherAspect = 1.6;

// Exact comparison works because an entry that no stage fills keeps the (0, 0) of a default
// QPointF.
bool isZero(const QPointF& p)
{
    return p.x() == 0.0 && p.y() == 0.0;
}

}  // namespace

void maskImage(const cv::Mat& mask, cv::Mat& image)
{
    t2cvutils::cvMultiplyImageBin(mask, image);
}

void PointTweak(CvPointF* points)
{
    const ResolutionReference& ref = resolutionReference(g_val.eResolutionType);
    for (int i = 0; i < kPatternCount; ++i) {
        CvPointF& p = points[i];
        // Both coordinates must exceed 3, which keeps a missing disc at (0, 0) instead of giving
        // it a false position. With the FHD offsets, disc 0 found at (212, 99) moves to (210.3,
        // 96.5).
        if (!(p.x > 3.0f && p.y > 3.0f))
            continue;
        p.x = static_cast<float>(static_cast<double>(p.x) + ref.tweakX[i]);
        p.y = static_cast<float>(static_cast<double>(p.y) + ref.tweakY[i]);
    }
}

bool AC_FindPatternCenter_New(const unsigned char* image1, const unsigned char* image2, CvPointF* org, CvPointF* twk)
{
    // The working images stay for the process; the labelling buffers live for this run only.
    static cv::Mat psPatternResImage(kImageHeight, kImageWidth, CV_8UC1);
    static cv::Mat psScreenResImage(kImageHeight, kImageWidth, CV_8UC1);
    static cv::Mat psValidRegionImage(kImageHeight, kImageWidth, CV_8UC1);
    // Every failing exit goes through here, so a rectangle from an earlier run cannot outlast a
    // failed one.
    const auto fail = [] {
        g_val.sLargestContourRect = cv::Rect();
        return false;
    };

    cv::Rect rect;
    {
        // The enclosing braces end the finder's life early, which frees its large buffers before
        // the disc searches begin.
        ScreenAreaFinder screenArea;
        if (!screenArea.FindLargestContour(image2, psScreenResImage.data, &rect))
            return fail();
    }
    // Masking and blurring below change the pixels, so they work on a copy and the caller's image
    // stays as it was.
    std::memcpy(psPatternResImage.data, image1, kImagePixels);

    QPointF centres[kPatternCount];
    const double projectorAspect = g_val.eResolutionType == RESOLUTION_FHD ? kFhdAspect : kOtherAspect;
    // Projector aspect over window aspect: 1.0 means equal shapes. An FHD projector with a 1280 x
    // 800 window gives 1.778 / 1.6, about 1.11.
    g_diffRatio =
        projectorAspect / (static_cast<double>(g_val.nScreenWidth) / static_cast<double>(g_val.nScreenHeight));
    if (!recogCenterPatternAndCombine(psPatternResImage, psScreenResImage, rect, centres))
        return fail();

    // The image is static and still holds the region of the preceding run, so it is wiped before
    // the new region is drawn.
    psValidRegionImage.setTo(0);
    generateValidRegion(centres, psValidRegionImage);
    maskImage(psValidRegionImage, psPatternResImage);
    calcProjection(centres);
    recogBorderPatternAndCombine(psPatternResImage, centres);
    if (isZero(centres[0]) || isZero(centres[3])) {
        // The far corners are the smallest and least sharp discs: a softer image joins their
        // broken outlines.
        cv::GaussianBlur(psPatternResImage, psPatternResImage, cv::Size(3, 3), 0.0, 0.0, cv::BORDER_REPLICATE);
        recogFarCornerPatternAndCombine(psPatternResImage, centres);
    }
    // Twelve centres are enough and eleven fail the run; which discs are missing makes no
    // difference here.
    const int found = static_cast<int>(
        std::count_if(std::begin(centres), std::end(centres), [](const QPointF& c) { return !isZero(c); }));
    if (found < kDiscsNeeded)
        return fail();

    CvPointF asCenterOfCircles[kPatternCount];
    for (int i = 0; i < kPatternCount; ++i)
        asCenterOfCircles[i] = CvPointF(static_cast<float>(centres[i].x()), static_cast<float>(centres[i].y()));
    // The untouched centres must be copied out before PointTweak, which changes the array in
    // place.
    std::copy(std::begin(asCenterOfCircles), std::end(asCenterOfCircles), org);
    PointTweak(asCenterOfCircles);
    std::copy(std::begin(asCenterOfCircles), std::end(asCenterOfCircles), twk);
    g_val.sLargestContourRect = rect;
    return true;
}

void AC_CallFindPatternCenter(const unsigned char* image1, const unsigned char* image2)
{
    Calibration homography;
    CalibrationWide model;
    const ResolutionReference& ref = resolutionReference(g_val.eResolutionType);
    setReferenceData(g_val.eResolutionType);
    // The fixed lens of the module and no projection: the recognition uses the radial part only.
    double params[kCalibParamCount] = {};
    // The five lens values land at indices 8 to 12; the entries before them stay zero, which is
    // the missing projection.
    std::copy(std::begin(ref.lens), std::end(ref.lens), params + 8);
    model.setParameters(params);
    m_psCalibration = &homography;
    m_psCalibWide = &model;

    CvPointF org[kPatternCount];
    CvPointF twk[kPatternCount];
    const bool found = AC_FindPatternCenter_New(image1, image2, org, twk);
    // Both objects live on this stack frame, so the globals must drop them before the function
    // returns.
    m_psCalibration = nullptr;
    m_psCalibWide = nullptr;

    if (!found) {
        std::fill(std::begin(g_val.asCenterOfPatternsOrg), std::end(g_val.asCenterOfPatternsOrg), CvPointF());
        std::fill(std::begin(g_val.asCenterOfPatternsTwk), std::end(g_val.asCenterOfPatternsTwk), CvPointF());
        return;
    }
    std::copy(std::begin(org), std::end(org), g_val.asCenterOfPatternsOrg);
    std::copy(std::begin(twk), std::end(twk), g_val.asCenterOfPatternsTwk);
}

}  // namespace older
