#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

namespace simulator {

// Finds the calibration window's pen marker (the 113 x 113 picture of three white rings and a
// white cross-hair on black) in a grey picture of the screen, as the user holding the pen aims at
// it: by its rings, which it knows from the marker's geometry, also when part of the marker lies
// beyond the screen's edge (a mark near a corner). Normalised cross-correlation over the marker's
// visible part on a quarter-size picture, then at full size around the hit, with a parabola
// through the peak for the fraction of a pixel. Not thread-safe (working buffers); one per thread.
class PenMarkerFinder {
public:
    // Correlation a sighting needs: the rings on the black manual-mark screen score above 0.9,
    // the screen's lettering below 0.4.
    static constexpr double kMinScore = 0.6;

    struct Sighting {
        bool found = false;
        cv::Point2d centre;  // the picture's middle pixel (its mark), screen pixels
        double score = 0.0;  // correlation at the best place, -1 to 1 (0 when not searched)
    };

    PenMarkerFinder();
    // The best place of the marker in a CV_8UC1 picture; not found in a picture smaller than the
    // marker, of another type, or where nothing scores kMinScore.
    Sighting find(const cv::Mat& screen);

    // The rings as the finder looks for them: a kSize x kSize CV_8UC1 picture.
    const cv::Mat& rings() const { return m_rings; }

private:
    cv::Mat m_rings;       // full size
    cv::Mat m_ringLevels;  // the same, levels 0..1
    cv::Mat m_smallRings;  // quarter size, 8-bit
    cv::Mat m_small;       // the screen at quarter size
    cv::Mat m_patch;       // the part searched, with a border beyond the screen's edge
    cv::Mat m_visible;     // 1 where m_patch shows the screen
    cv::Mat m_scores;
};

}  // namespace simulator
