#pragma once

// Ground truth for the model fit, independent of the engine's model code: a known radial part and
// a keystoned projective part, the auto-calibration mark grid of a window, and the camera points
// of the marks found by inverting the known model numerically. Shared by the fit tests and the
// fit benchmark.

#include <opencv2/core.hpp>

#include <cmath>
#include <vector>

namespace synthetic {

// The radial part of a camera model: camera point -> corrected point about (cx, cy).
struct Radial {
    double cx, cy, k1, k2, k3;

    double factor(double r2) const { return 1.0 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2; }

    cv::Point2d correct(cv::Point2d p) const
    {
        const double dx = p.x - cx;
        const double dy = p.y - cy;
        const double f = factor(dx * dx + dy * dy);
        return {cx + f * dx, cy + f * dy};
    }

    // The camera point whose correction is c: the correction keeps the direction from the centre,
    // so solve r f(r^2) = |c - centre| for r by Newton's method.
    cv::Point2d uncorrect(cv::Point2d c) const
    {
        const double ux = c.x - cx;
        const double uy = c.y - cy;
        const double rho = std::hypot(ux, uy);
        if (rho == 0.0)
            return {cx, cy};
        double r = rho;
        for (int i = 0; i < 100; ++i) {
            const double r2 = r * r;
            const double g = r * factor(r2) - rho;
            const double dg = 1.0 + 3.0 * k1 * r2 + 5.0 * k2 * r2 * r2 + 7.0 * k3 * r2 * r2 * r2;
            const double next = r - g / dg;
            if (std::abs(next - r) < 1e-13 * rho) {
                r = next;
                break;
            }
            r = next;
        }
        return {cx + ux * r / rho, cy + uy * r / rho};
    }
};

// The whole camera model: radial correction, then the homography H (H(2, 2) = 1).
struct Model {
    Radial radial;
    cv::Matx33d H;

    cv::Point2d map(cv::Point2d camera) const
    {
        const cv::Point2d c = radial.correct(camera);
        const cv::Vec3d w = H * cv::Vec3d(c.x, c.y, 1.0);
        return {w[0] / w[2], w[1] / w[2]};
    }

    cv::Point2d inverse(cv::Point2d window) const
    {
        const cv::Vec3d c = H.inv() * cv::Vec3d(window.x, window.y, 1.0);
        return radial.uncorrect({c[0] / c[2], c[1] / c[2]});
    }

    // The 13 values in the engine's order h11 .. h32, cx, cy, k1, k2, k3.
    void toParams(double* p) const
    {
        for (int i = 0; i < 8; ++i)
            p[i] = H.val[i];
        p[8] = radial.cx;
        p[9] = radial.cy;
        p[10] = radial.k1;
        p[11] = radial.k2;
        p[12] = radial.k3;
    }

    static Model fromParams(const double* p)
    {
        Model m;
        m.H = cv::Matx33d(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 1.0);
        m.radial = Radial{p[8], p[9], p[10], p[11], p[12]};
        return m;
    }
};

// The homography that takes the four points from[] onto to[] (h33 = 1).
inline cv::Matx33d homography4(const cv::Point2d* from, const cv::Point2d* to)
{
    cv::Matx<double, 8, 8> a;
    cv::Matx<double, 8, 1> b;
    for (int i = 0; i < 4; ++i) {
        const double x = from[i].x, y = from[i].y, X = to[i].x, Y = to[i].y;
        const double rx[8] = {x, y, 1, 0, 0, 0, -x * X, -y * X};
        const double ry[8] = {0, 0, 0, x, y, 1, -x * Y, -y * Y};
        for (int j = 0; j < 8; ++j) {
            a(2 * i, j) = rx[j];
            a(2 * i + 1, j) = ry[j];
        }
        b(2 * i) = X;
        b(2 * i + 1) = Y;
    }
    const cv::Matx<double, 8, 1> h = a.solve(b, cv::DECOMP_LU);
    return {h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), 1.0};
}

// A camera that sees the window w x h keystoned: the window's corners (top-left, top-right,
// bottom-right, bottom-left) appear at the given camera pixels under the radial part.
inline Model keystonedModel(const Radial& radial, int w, int h, const cv::Point2d cameraCorners[4])
{
    cv::Point2d corrected[4];
    for (int i = 0; i < 4; ++i)
        corrected[i] = radial.correct(cameraCorners[i]);
    const cv::Point2d window[4] = {{0, 0}, {w - 1.0, 0}, {w - 1.0, h - 1.0}, {0, h - 1.0}};
    return Model{radial, homography4(corrected, window)};
}

// The 20 auto-calibration marks of a w x h window with margin m, row by row (4 rows, 5 columns;
// the centre column at w / 2), each coordinate rounded to a whole pixel.
inline std::vector<cv::Point2d> autoGrid(int w, int h, double m)
{
    const double sx = (w - 1) - 2 * m;
    const double sy = (h - 1) - 2 * m;
    const double colK[5] = {0, 1, -1, 2, 3};
    std::vector<cv::Point2d> marks;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 5; ++c) {
            const double x = c == 2 ? w / 2 : std::round(colK[c] * sx / 3 + m);
            marks.emplace_back(x, std::round(r * sy / 3 + m));
        }
    }
    return marks;
}

// Worst and RMS distance between two models' window points over the camera grid, sampled every
// step pixels; when inside is set, only grid points whose true window point lies in it count.
struct MapDeviation {
    double worst = 0.0;
    double rms = 0.0;
    int samples = 0;
};

inline MapDeviation compareOverCamera(const Model& truth, const Model& fitted, int step,
                                      const cv::Rect2d* inside = nullptr)
{
    MapDeviation d;
    double sum = 0.0;
    for (int y = 0; y < 720; y += step) {
        for (int x = 0; x < 1280; x += step) {
            const cv::Point2d t = truth.map({double(x), double(y)});
            if (inside && !inside->contains(t))
                continue;
            const cv::Point2d f = fitted.map({double(x), double(y)});
            const double e = std::hypot(t.x - f.x, t.y - f.y);
            d.worst = std::max(d.worst, e);
            sum += e * e;
            ++d.samples;
        }
    }
    d.rms = d.samples ? std::sqrt(sum / d.samples) : 0.0;
    return d;
}

}  // namespace synthetic
