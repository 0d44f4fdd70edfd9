#pragma once

#include <opencv2/core/mat.hpp>

// A homography fitted by the direct linear transform from at most 9 point pairs.
// X = (h0 x + h1 y + h2) / D, Y = (h3 x + h4 y + h5) / D, D = h6 x + h7 y + h8.
// The caller writes the pairs and n, then fits. One object per recognition run, used by one thread
// at a time; it owns its work matrices.
class Calibration {
public:
    static constexpr int kMaxPairs = 9;

    // Fits h from the first n pairs (n clamped to 0..kMaxPairs): the unit eigenvector of the
    // smallest eigenvalue, sign as it comes, not normalised. Reports nothing: fewer than four pairs
    // or a degenerate set (all on one line) give a meaningless h, so the caller counts its pairs.
    void CalibrationMain();
    // Copies h0 to h8 into out[0..8].
    void getParameters(double* out) const;
    // Applies h; D is not tested for 0 (the result is then infinite or not a number).
    void CalcNewPoint(double x, double y, double* X, double* Y) const;

    float screenPoints[kMaxPairs][2] = {};  // (X, Y) window pixels
    float cameraPoints[kMaxPairs][2] = {};  // (x, y) lens-corrected camera pixels
    int n = 0;
    double h[9] = {};

private:
    void GetMatA();
    void GetTransMatA();
    void GetCovMat();
    void GetEigenVV();
    void GetMatP();

    cv::Mat A, At, AtA, eigenvalues, eigenvectors;  // 64-bit float work matrices
};
