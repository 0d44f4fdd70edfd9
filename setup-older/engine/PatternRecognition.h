#pragma once

#include "setup-older/engine/ACResultBlock.h"

#include <opencv2/core/mat.hpp>

// The recognition of the 16-disc pattern in the two images that the older module prepares:
// image 1, bright discs on a dark ground (white capture minus pattern capture), and image 2,
// non-zero over the projected screen. Both are 1280 x 720 bytes, row by row, owned by the caller.
// GUI thread only.
namespace older {

// One recognition run after clear_ac_result, setAutoCalParameter and eResolutionType: with 12 to
// 16 discs found, asCenterOfPatternsOrg and asCenterOfPatternsTwk of g_val hold the centres as
// found and with their point offsets (missing discs (0, 0) in both), and sLargestContourRect the
// screen rectangle; otherwise all three are zero. Sets the run's reference data and creates and
// deletes the run objects (m_psCalibration and m_psCalibWide are null again on return).
void AC_CallFindPatternCenter(const unsigned char* image1, const unsigned char* image2);
// The stages of one run on the run objects: true with org[16] and twk[16] written when 12 or
// more discs were found; false with both untouched otherwise.
bool AC_FindPatternCenter_New(const unsigned char* image1, const unsigned char* image2, CvPointF* org, CvPointF* twk);
// Sets to 0 every pixel of image whose mask pixel is 0 (both 1280 x 720 8-bit).
void maskImage(const cv::Mat& mask, cv::Mat& image);
// Adds the point offsets of the run's resolution to every found centre of points[16] in place;
// missing ones (x or y not above 3) stay as they are.
void PointTweak(CvPointF* points);

}  // namespace older
