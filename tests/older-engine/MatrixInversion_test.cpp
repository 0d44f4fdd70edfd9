// The three inversions of the fit's damped steps on 13 x 13 systems with known inverses.
#include "setup-older/engine/MatrixInversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr int N = older::kMatrixSize;
using Matrix = double[N][N];
using Fill = std::function<double(int, int)>;

struct System {
    const char* name;
    Fill matrix;
    Fill inverse;  // nullptr: singular
    bool needsPivoting;
};

const System kSystems[] = {
    {"diagonal 1 to 13", [](int i, int j) { return i == j ? i + 1.0 : 0.0; },
     [](int i, int j) { return i == j ? 1.0 / (i + 1.0) : 0.0; }, false},
    // I + 2 S, S the shift above the diagonal: the inverse is the sum of (-2 S)^k.
    {"unit upper bidiagonal", [](int i, int j) { return i == j       ? 1.0
                                                        : j == i + 1 ? 2.0
                                                                     : 0.0; },
     [](int i, int j) { return j >= i ? std::pow(-2.0, j - i) : 0.0; }, false},
    // The reversal permutation is its own inverse; its first pivot is zero without row exchanges.
    {"reversal", [](int i, int j) { return i + j == N - 1 ? 1.0 : 0.0; },
     [](int i, int j) { return i + j == N - 1 ? 1.0 : 0.0; }, true},
    // Row 5 repeats row 4 of the identity.
    {"two equal rows", [](int i, int j) { return (i == 5 ? 4 : i) == j ? 1.0 : 0.0; }, nullptr, true},
};

using Method = bool (*)(const double[N][N], double[N][N]);
const Method kMethods[] = {older::cvmInvert1, older::cvmInvert2, older::cvmInvert3};

}  // namespace

TEST(OlderMatrixInversion, KnownInversesAndSingularMatrices)
{
    for (const System& s : kSystems) {
        SCOPED_TRACE(s.name);
        Matrix a;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                a[i][j] = s.matrix(i, j);
        for (int m = 0; m < 3; ++m) {
            SCOPED_TRACE(testing::Message() << "method " << m + 1);
            Matrix out;
            const bool pivots = m == 2;
            const bool invertible = s.inverse && (pivots || !s.needsPivoting);
            ASSERT_EQ(kMethods[m](a, out), invertible);
            if (!invertible)
                continue;
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j)
                    EXPECT_NEAR(out[i][j], s.inverse(i, j), 1e-9) << i << "," << j;
        }
    }
}

TEST(OlderMatrixInversion, LupCountsRowExchanges)
{
    Matrix a;
    double* rows[N];
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j)
            a[i][j] = i + j == N - 1 ? 1.0 : 0.0;
        rows[i] = a[i];
    }
    int p[N + 1];
    ASSERT_TRUE(older::LUPDecompose(rows, N, older::kPivotTolerance, p));
    // Reversing 13 rows takes 6 exchanges, counted from N.
    EXPECT_EQ(p[N], N + 6);
    EXPECT_EQ(p[0], N - 1);
}

TEST(OlderMatrixInversion, MultipliesAMatrixAndAVector)
{
    Matrix a;
    double b[N], out[N];
    for (int i = 0; i < N; ++i) {
        b[i] = i + 1.0;
        for (int j = 0; j < N; ++j)
            a[i][j] = i == j ? 2.0 : j == i + 1 ? 1.0 : 0.0;
    }
    older::cvmMul_(a, b, out);
    for (int i = 0; i < N; ++i)
        EXPECT_EQ(out[i], 2.0 * (i + 1) + (i + 1 < N ? i + 2.0 : 0.0)) << i;
}
