#include "T3SetupCtrl/engine/Calibration.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <memory>

namespace {

struct Pair {
    float x, y, X, Y;
};

void load(Calibration& c, const Pair* pairs, int n)
{
    c.n = n;
    for (int i = 0; i < n; ++i) {
        c.cameraPoints[i][0] = pairs[i].x;
        c.cameraPoints[i][1] = pairs[i].y;
        c.screenPoints[i][0] = pairs[i].X;
        c.screenPoints[i][1] = pairs[i].Y;
    }
}

// X = 2x + 10, Y = 2y + 20 from four to nine pairs (no three on one line): after dividing by h8
// the homography is (2, 0, 10, 0, 2, 20, 0, 0, 1), and it maps every stored point back. The
// points are not normalised before the fit, so the normal matrix spans some 13 orders of
// magnitude (x X reaches 1e6) and the smallest eigenvector carries an error of about 1e-13 of the
// largest eigenvalue: a few thousandths of a pixel in the offsets, 1e-9 in the perspective terms.
TEST(Calibration, AffinePairsGiveTheirMap)
{
    const float cam[9][2] = {{100, 80}, {900, 120}, {860, 600}, {140, 560}, {500, 340},
                             {300, 200}, {700, 450}, {620, 150}, {260, 480}};
    for (int n = 4; n <= 9; ++n) {
        SCOPED_TRACE(n);
        Pair pairs[9];
        for (int i = 0; i < n; ++i)
            pairs[i] = {cam[i][0], cam[i][1], 2 * cam[i][0] + 10, 2 * cam[i][1] + 20};
        auto c = std::make_unique<Calibration>();
        load(*c, pairs, n);
        c->CalibrationMain();
        double h[9];
        c->getParameters(h);
        double norm = 0.0;
        for (double v : h)
            norm += v * v;
        EXPECT_NEAR(norm, 1.0, 1e-12);  // the eigenvector as it comes: unit length
        const double expected[9] = {2, 0, 10, 0, 2, 20, 0, 0, 1};
        const double kTolerance[9] = {1e-5, 1e-5, 5e-3, 1e-5, 1e-5, 5e-3, 1e-8, 1e-8, 0};
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(h[i] / h[8], expected[i], kTolerance[i]) << i;
        for (int i = 0; i < n; ++i) {
            double X = 0, Y = 0;
            c->CalcNewPoint(pairs[i].x, pairs[i].y, &X, &Y);
            EXPECT_NEAR(X, pairs[i].X, 5e-3);
            EXPECT_NEAR(Y, pairs[i].Y, 5e-3);
        }
    }
}

// A keystoned homography through the nine pairs of the marker grid is recovered up to the
// single-precision products in A and the unnormalised normal matrix: within 0.01 window pixel.
TEST(Calibration, RecoversAKeystonedHomography)
{
    const cv::Matx33d H(1.9, 0.12, -150.0, -0.05, 2.1, -90.0, 1.2e-4, -8e-5, 1.0);
    Pair pairs[9];
    for (int i = 0; i < 9; ++i) {
        const double x = 380 + 260 * (i % 3), y = 220 + 140 * (i / 3);
        const cv::Vec3d w = H * cv::Vec3d(x, y, 1);
        pairs[i] = {float(x), float(y), float(w[0] / w[2]), float(w[1] / w[2])};
    }
    auto c = std::make_unique<Calibration>();
    load(*c, pairs, 9);
    c->CalibrationMain();
    for (int i = 0; i < 9; ++i) {
        double X = 0, Y = 0;
        c->CalcNewPoint(pairs[i].x, pairs[i].y, &X, &Y);
        EXPECT_NEAR(X, pairs[i].X, 1e-2);
        EXPECT_NEAR(Y, pairs[i].Y, 1e-2);
    }
    // Between the stored points as well.
    double X = 0, Y = 0;
    c->CalcNewPoint(500.0, 300.0, &X, &Y);
    const cv::Vec3d w = H * cv::Vec3d(500, 300, 1);
    EXPECT_NEAR(X, w[0] / w[2], 1e-2);
    EXPECT_NEAR(Y, w[1] / w[2], 1e-2);
}

// A count beyond the nine stored pairs is clamped, not read past the arrays.
TEST(Calibration, ClampsThePairCount)
{
    Pair pairs[9];
    for (int i = 0; i < 9; ++i) {
        const float x = 100.0f + 90.0f * (i % 3) + 7.0f * i, y = 80.0f + 120.0f * (i / 3);
        pairs[i] = {x, y, 2 * x + 10, 2 * y + 20};
    }
    auto c = std::make_unique<Calibration>();
    load(*c, pairs, 9);
    c->n = 40;
    c->CalibrationMain();
    double h[9];
    c->getParameters(h);
    EXPECT_NEAR(h[2] / h[8], 10.0, 5e-3);
    EXPECT_NEAR(h[5] / h[8], 20.0, 5e-3);
}

}  // namespace
