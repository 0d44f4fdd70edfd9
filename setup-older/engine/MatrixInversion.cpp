/*
 * Inverts 13 x 13 matrices in three ways and multiplies such a matrix by a vector. cvmInvert1
 * reduces an augmented block directly, while cvmInvert2 and cvmInvert3 factorise a copy into two
 * triangles kept in one array and then solve for the inverse one unit column at a time. All three
 * work in local storage, which is what allows in and out to be the same matrix.
 */
#include "setup-older/engine/MatrixInversion.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace older {

namespace {

constexpr int N = kMatrixSize;

bool isPivot(double value)
{
    // Not a number is no pivot either.
    return std::abs(value) >= kPivotTolerance;
}

}  // namespace

bool cvmInvert1(const double in[N][N], double out[N][N])
{
    // [A | I] reduced row by row to [I | A^-1].
    double block[N][2 * N];
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            block[i][j] = in[i][j];
            block[i][N + j] = i == j ? 1.0 : 0.0;
        }
    }
    for (int i = 0; i < N; ++i) {
        const double pivot = block[i][i];
        if (!isPivot(pivot))
            return false;
        for (int j = 0; j < 2 * N; ++j)
            block[i][j] /= pivot;
        for (int k = 0; k < N; ++k) {
            if (k == i)
                continue;
            // Saved first, because the inner loop changes block[k][i] itself when j reaches i.
            const double factor = block[k][i];
            for (int j = 0; j < 2 * N; ++j)
                block[k][j] -= factor * block[i][j];
        }
    }
    for (int i = 0; i < N; ++i)
        std::memcpy(out[i], block[i] + N, sizeof(double) * N);
    return true;
}

bool LU(double a[N][N])
{
    for (int i = 0; i < N; ++i) {
        if (!isPivot(a[i][i]))
            return false;
        for (int j = i + 1; j < N; ++j) {
            // The multiplier is stored where the elimination would leave a 0. A leading block with
            // rows (4, 2) and (2, 3) becomes (4, 2) and (0.5, 2), since 3 - 0.5 x 2 = 2.
            a[j][i] /= a[i][i];
            for (int k = i + 1; k < N; ++k)
                a[j][k] -= a[j][i] * a[i][k];
        }
    }
    return true;
}

bool cvmInvert2(const double in[N][N], double out[N][N])
{
    double lu[N][N];
    std::memcpy(lu, in, sizeof(lu));
    if (!LU(lu))
        return false;
    // One unit column at a time: L y = e, then U x = y.
    for (int c = 0; c < N; ++c) {
        double x[N];
        for (int i = 0; i < N; ++i) {
            x[i] = i == c ? 1.0 : 0.0;
            for (int k = 0; k < i; ++k)
                x[i] -= lu[i][k] * x[k];
        }
        // Runs upwards in place: x[k] below row i is already final, while x[i] still holds y.
        for (int i = N - 1; i >= 0; --i) {
            for (int k = i + 1; k < N; ++k)
                x[i] -= lu[i][k] * x[k];
            x[i] /= lu[i][i];
        }
        for (int i = 0; i < N; ++i)
            out[i][c] = x[i];
    }
    return true;
}

bool LUPDecompose(double** a, int n, double tolerance, int* p)
{
    for (int i = 0; i <= n; ++i)
        p[i] = i;
    for (int i = 0; i < n; ++i) {
        // The first row with the largest magnitude in this column.
        double largest = 0.0;
        int pivotRow = i;
        for (int k = i; k < n; ++k) {
            const double magnitude = std::abs(a[k][i]);
            if (magnitude > largest) {
                largest = magnitude;
                pivotRow = k;
            }
        }
        // Comparisons with not-a-number are false, so a column holding nothing else leaves largest
        // at 0 and fails here.
        if (largest < tolerance)
            return false;
        if (pivotRow != i) {
            // p and the row pointers must be exchanged together. Starting from p = 0, 1, 2, 3 with
            // n = 3, exchanging rows 0 and 2 gives 2, 1, 0, 4.
            std::swap(p[i], p[pivotRow]);
            std::swap(a[i], a[pivotRow]);
            ++p[n];
        }
        for (int j = i + 1; j < n; ++j) {
            a[j][i] /= a[i][i];
            for (int k = i + 1; k < n; ++k)
                a[j][k] -= a[j][i] * a[i][k];
        }
    }
    return true;
}

void LUPInvert(double* const* a, const int* p, int n, double** inverse)
{
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // The unit column in the exchanged row order: with p = 2, 1, 0, column 0 has its 1 in
            // row 2.
            inverse[i][j] = p[i] == j ? 1.0 : 0.0;
            for (int k = 0; k < i; ++k)
                inverse[i][j] -= a[i][k] * inverse[k][j];
        }
        for (int i = n - 1; i >= 0; --i) {
            for (int k = i + 1; k < n; ++k)
                inverse[i][j] -= a[i][k] * inverse[k][j];
            inverse[i][j] /= a[i][i];
        }
    }
}

bool cvmInvert3(const double in[N][N], double out[N][N])
{
    double lu[N][N];
    std::memcpy(lu, in, sizeof(lu));
    double* rows[N];
    double result[N][N];
    double* resultRows[N];
    for (int i = 0; i < N; ++i) {
        rows[i] = lu[i];
        resultRows[i] = result[i];
    }
    int p[N + 1];
    if (!LUPDecompose(rows, N, kPivotTolerance, p))
        return false;
    // The row pointers have to be passed, not lu, as only they carry the exchanges.
    LUPInvert(rows, p, N, resultRows);
    std::memcpy(out, result, sizeof(result));
    return true;
}

void cvmMul_(const double a[N][N], const double* b, double* out)
{
    // Summing into a local array lets out be the same array as b.
    double sum[N];
    for (int i = 0; i < N; ++i) {
        sum[i] = 0.0;
        for (int k = 0; k < N; ++k)
            sum[i] += a[i][k] * b[k];
    }
    std::memcpy(out, sum, sizeof(sum));
}

}  // namespace older
