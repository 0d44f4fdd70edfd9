#include "T3SetupCtrl/engine/NearestSample.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// Samples per side of a block: 12 x 12 samples of 0.2 px, about 2.2 camera pixels. The search
// then bounds 81 blocks and evaluates the one or few that can hold the nearest sample; smaller
// blocks cost more bounds than they save samples, larger ones more samples (measured 8 to 20).
constexpr int kBlockSide = 12;
// Bound on the rounding of one evaluation, relative to the magnitudes it adds up: about twenty
// operations and one pow (within an ulp) each round once; 64 units of 2^-53 leave room.
constexpr double kRounding = 64.0 * (DBL_EPSILON / 2.0);

// The squared window distance of one sample: the only evaluation of a sample, full scan or not.
double squaredDistance(const ForwardMarkerModel& model, double X, double Y, double x, double y)
{
    double Xs, Ys;
    model.map(x, y, &Xs, &Ys);
    const double ex = X - Xs;
    const double ey = Y - Ys;
    return ex * ex + ey * ey;
}

// A closed interval of reals.
struct Span {
    double lo, hi;

    double magnitude() const { return std::max(std::fabs(lo), std::fabs(hi)); }
};

Span operator+(Span a, Span b)
{
    return {a.lo + b.lo, a.hi + b.hi};
}
Span operator+(Span a, double c)
{
    return {a.lo + c, a.hi + c};
}
Span scaled(Span a, double k)
{
    return k >= 0.0 ? Span{k * a.lo, k * a.hi} : Span{k * a.hi, k * a.lo};
}
Span product(Span a, Span b)
{
    const double p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
    return {*std::min_element(p, p + 4), *std::max_element(p, p + 4)};
}
Span squared(Span a)
{
    if (a.lo >= 0.0)
        return {a.lo * a.lo, a.hi * a.hi};
    if (a.hi <= 0.0)
        return {a.hi * a.hi, a.lo * a.lo};
    return {0.0, std::max(a.lo * a.lo, a.hi * a.hi)};
}

// The distance from v to the span, 0 inside it.
double gap(double v, Span s)
{
    return v < s.lo ? s.lo - v : (v > s.hi ? v - s.hi : 0.0);
}

// A lower bound of the squared distance that squaredDistance computes for any sample in the box
// x by y; -1 where the model gives no finite bound there (a projective denominator that may
// reach 0, or values beyond the doubles).
//
// The model's real values over the box lie in the spans of the interval arithmetic below; the
// computed value of a sample differs from its real value by at most the rounding bound, which
// follows each step's magnitudes (the sum of the absolute values it adds) and the errors carried
// in. The spans are widened by twice that bound: once for the sample's rounding, once for the
// rounding of the span ends themselves.
double boxLowerBound(const ForwardMarkerModel& m, double X, double Y, Span x, Span y)
{
    const Span dx{x.lo - m.cx, x.hi - m.cx};
    const Span dy{y.lo - m.cy, y.hi - m.cy};
    const Span r2 = squared(dx) + squared(dy);
    const Span r4{r2.lo * r2.lo, r2.hi * r2.hi};
    const Span r6{r4.lo * r2.lo, r4.hi * r2.hi};
    const Span f = scaled(r2, m.k1) + scaled(r4, m.k2) + scaled(r6, m.k3) + 1.0;
    const Span u = product(dx, f) + (m.cx - m.left);
    const Span v = product(dy, f) + (m.cy - m.top);
    const double* h = m.h;
    const Span nx = scaled(u, h[0]) + scaled(v, h[1]) + h[2];
    const Span ny = scaled(u, h[3]) + scaled(v, h[4]) + h[5];
    const Span d = scaled(u, h[6]) + scaled(v, h[7]) + h[8];

    const double fSum = 1.0 + std::fabs(m.k1) * r2.hi + std::fabs(m.k2) * r4.hi + std::fabs(m.k3) * r6.hi;
    const double fError = kRounding * fSum;
    const double uError =
        kRounding * (std::fabs(m.cx) + std::fabs(m.left) + dx.magnitude() * f.magnitude()) + dx.magnitude() * fError;
    const double vError =
        kRounding * (std::fabs(m.cy) + std::fabs(m.top) + dy.magnitude() * f.magnitude()) + dy.magnitude() * fError;
    const double U = u.magnitude();
    const double V = v.magnitude();
    const auto rowError = [&](const double* row) {
        return kRounding * (std::fabs(row[0]) * U + std::fabs(row[1]) * V + std::fabs(row[2]))
               + std::fabs(row[0]) * uError + std::fabs(row[1]) * vError;
    };
    const double nxError = rowError(h);
    const double nyError = rowError(h + 3);
    const double dError = rowError(h + 6);
    const double dMinimum = std::min(std::fabs(d.lo), std::fabs(d.hi));
    // The denominator keeps its sign over the box, with room for its rounding.
    if (!(d.lo > 0.0 || d.hi < 0.0) || !(dError < 0.5 * dMinimum))
        return -1.0;

    const Span inverse{1.0 / d.hi, 1.0 / d.lo};
    const Span Xs = product(nx, inverse);
    const Span Ys = product(ny, inverse);
    // With the denominator off by less than half its size, the quotient is off by at most twice
    // the numerator's error and the quotient's share of the denominator's, over the denominator.
    const double xError = 2.0 * (nxError + Xs.magnitude() * dError) / dMinimum + kRounding * Xs.magnitude();
    const double yError = 2.0 * (nyError + Ys.magnitude() * dError) / dMinimum + kRounding * Ys.magnitude();
    const Span Xw{Xs.lo - 2.0 * xError, Xs.hi + 2.0 * xError};
    const Span Yw{Ys.lo - 2.0 * yError, Ys.hi + 2.0 * yError};

    const double gx = gap(X, Xw);
    const double gy = gap(Y, Yw);
    // The sample's own subtraction, squares and sum round too: a few units of 2^-53 off the bound.
    const double bound = (gx * gx + gy * gy) * (1.0 - kRounding);
    return std::isfinite(bound) && std::isfinite(xError) && std::isfinite(yError) ? bound : -1.0;
}

// Keeps the first sample in scan order with the smallest distance below the largest double,
// whatever order the samples are offered in.
struct Best {
    NearestSample sample;
    long index = 0;  // in scan order

    void offer(double d, int column, int row, int nx)
    {
        const long i = static_cast<long>(row) * nx + column;
        if (d < (sample.found ? sample.distance : DBL_MAX) || (sample.found && d == sample.distance && i < index)) {
            sample = NearestSample{true, column, row, d};
            index = i;
        }
    }
};

struct Block {
    int column, row;  // first sample
    double bound;     // -1: none
};

void evaluate(const ForwardMarkerModel& model, double X, double Y, const double* xs, int nx, const double* ys, int ny,
              const Block& b, Best& best)
{
    const int columnEnd = std::min(nx, b.column + kBlockSide);
    const int rowEnd = std::min(ny, b.row + kBlockSide);
    for (int j = b.row; j < rowEnd; ++j)
        for (int i = b.column; i < columnEnd; ++i)
            best.offer(squaredDistance(model, X, Y, xs[i], ys[j]), i, j, nx);
}

}  // namespace

NearestSample nearestSampleByFullScan(const ForwardMarkerModel& model, double X, double Y, const double* xs, int nx,
                                      const double* ys, int ny)
{
    Best best;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            best.offer(squaredDistance(model, X, Y, xs[i], ys[j]), i, j, nx);
    return best.sample;
}

NearestSample nearestSample(const ForwardMarkerModel& model, double X, double Y, const double* xs, int nx,
                            const double* ys, int ny)
{
    thread_local std::vector<Block> blocks;
    blocks.clear();
    size_t first = 0;  // the block of the smallest bound, evaluated first
    for (int row = 0; row < ny; row += kBlockSide) {
        for (int column = 0; column < nx; column += kBlockSide) {
            const Span x{xs[column], xs[std::min(nx, column + kBlockSide) - 1]};
            const Span y{ys[row], ys[std::min(ny, row + kBlockSide) - 1]};
            const double bound = boxLowerBound(model, X, Y, x, y);
            if (bound < 0.0)
                return nearestSampleByFullScan(model, X, Y, xs, nx, ys, ny);
            if (blocks.empty() || bound < blocks[first].bound)
                first = blocks.size();
            blocks.push_back(Block{column, row, bound});
        }
    }

    // A block whose bound lies above the best distance so far cannot hold the nearest sample, nor
    // one as near (which the first in scan order would have to be).
    Best best;
    if (!blocks.empty())
        evaluate(model, X, Y, xs, nx, ys, ny, blocks[first], best);
    for (size_t k = 0; k < blocks.size(); ++k) {
        if (k == first || (best.sample.found && blocks[k].bound > best.sample.distance))
            continue;
        evaluate(model, X, Y, xs, nx, ys, ny, blocks[k], best);
    }
    return best.sample;
}
