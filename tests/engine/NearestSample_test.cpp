#include "T3SetupCtrl/engine/NearestSample.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The search's sample axis around a centre: a running sum of 0.2 px steps over +-10 px.
std::vector<double> axis(double centre)
{
    std::vector<double> samples;
    for (double s = -10.0 + centre; s < centre + 10.0 && samples.size() < 128; s += 0.2)
        samples.push_back(s);
    return samples;
}

ForwardMarkerModel model(const double radial[5], const double h[9])
{
    ForwardMarkerModel m{};
    m.cx = radial[0];
    m.cy = radial[1];
    m.k1 = radial[2];
    m.k2 = radial[3];
    m.k3 = radial[4];
    std::copy(h, h + 9, m.h);
    return m;
}

void expectSame(const NearestSample& a, const NearestSample& b)
{
    EXPECT_EQ(a.found, b.found);
    EXPECT_EQ(a.column, b.column);
    EXPECT_EQ(a.row, b.row);
    if (a.found && b.found) {
        EXPECT_EQ(a.distance, b.distance);
    }
}

}  // namespace

// The pruned search gives the sample of the full scan, bit for bit, on the models of the runs
// (lens presets, homographies as the marker fit leaves them: a unit vector, so a small
// denominator), on models whose samples tie, whose denominator crosses 0 in the window, and on
// targets inside, beside and far from the window.
TEST(NearestSample, SameSampleAsTheFullScan)
{
    const double lens3[5] = {617.2931, 351.1378, 1.330351e-06, -7.278473e-13, 9.205437e-18};
    const double lens1[5] = {682.6771, 325.4162, 2.945825e-07, 2.667841e-13, -1.078467e-19};
    const double none[5] = {640.0, 360.0, 0.0, 0.0, 0.0};
    const double keystone[9] = {1.41, 0.03, -52.0, -0.02, 1.45, -31.0, 1.1e-5, -2.3e-5, 1.0};
    double unit[9];
    const double norm =
        std::sqrt(1.41 * 1.41 + 0.03 * 0.03 + 52.0 * 52.0 + 0.02 * 0.02 + 1.45 * 1.45 + 31.0 * 31.0 + 1.0);
    for (int i = 0; i < 9; ++i)
        unit[i] = keystone[i] / norm;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double rowsAlike[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};              // Y' = 0: every row ties
    const double constant[9] = {0, 0, 7, 0, 0, 9, 0, 0, 1};               // every sample ties
    const double crossing[9] = {1, 0, 0, 0, 1, 0, 1.0 / 640.0, 0, -1.0};  // D = 0 at x = 640
    struct Family {
        const char* name;
        const double* radial;
        const double* h;
    } const families[] = {
        {"lens 3, unit homography", lens3, unit}, {"lens 1, keystone", lens1, keystone},
        {"no lens, identity", none, identity},    {"rows alike", none, rowsAlike},
        {"every sample alike", lens3, constant},  {"denominator crosses 0", none, crossing},
    };
    cv::RNG rng(2020);
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        const ForwardMarkerModel m = model(f.radial, f.h);
        for (int k = 0; k < 400; ++k) {
            const double x0 = rng.uniform(0.0, 1280.0);
            const double y0 = rng.uniform(0.0, 720.0);
            // The target: the image of a camera point near the start (within or beyond the
            // window), or anywhere.
            double X, Y;
            m.map(x0 + rng.uniform(-14.0, 14.0), y0 + rng.uniform(-14.0, 14.0), &X, &Y);
            if (k % 10 == 0) {
                X = rng.uniform(-3000.0, 3000.0);
                Y = rng.uniform(-3000.0, 3000.0);
            }
            const std::vector<double> xs = axis(x0), ys = axis(y0);
            const int nx = static_cast<int>(xs.size()), ny = static_cast<int>(ys.size());
            expectSame(nearestSample(m, X, Y, xs.data(), nx, ys.data(), ny),
                       nearestSampleByFullScan(m, X, Y, xs.data(), nx, ys.data(), ny));
        }
    }
}

// Axes that a start gives at the edges of the doubles: none (not a number), one value repeated (a
// start so large that the step no longer moves the sum), and a target that is not a number.
TEST(NearestSample, EdgesOfTheDoubles)
{
    const double none[5] = {640.0, 360.0, 0.0, 0.0, 0.0};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const ForwardMarkerModel m = model(none, identity);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double x0, y0, X, Y;
        bool found;
    } cases[] = {
        {"no samples", nan, 300.0, 5.0, 5.0, false},
        {"repeated samples", 1e17, 300.0, 1e17, 301.0, true},
        {"target not a number", 400.0, 300.0, nan, 300.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> xs = axis(c.x0), ys = axis(c.y0);
        const int nx = static_cast<int>(xs.size()), ny = static_cast<int>(ys.size());
        const NearestSample pruned = nearestSample(m, c.X, c.Y, xs.data(), nx, ys.data(), ny);
        expectSame(pruned, nearestSampleByFullScan(m, c.X, c.Y, xs.data(), nx, ys.data(), ny));
        EXPECT_EQ(pruned.found, c.found);
    }
}
