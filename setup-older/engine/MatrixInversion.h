#pragma once

// The 13 x 13 inversions of the older fit's damped steps, by method number: 1 Gauss-Jordan and
// 2 LU, both without pivoting, and 3 LU with partial pivoting (LUP), the one the fit uses.
// Pure; any thread; matrices are row by row, owned by the caller, and in may equal out.
namespace older {

constexpr int kMatrixSize = 13;
// A pivot below this counts as zero: the matrix is singular or too close to it.
constexpr double kPivotTolerance = 2.220446049250313e-16;

// Each returns false, with out unspecified, when a pivot falls below kPivotTolerance (methods 1
// and 2 also fail where pivoting would have helped).
bool cvmInvert1(const double in[kMatrixSize][kMatrixSize], double out[kMatrixSize][kMatrixSize]);
bool cvmInvert2(const double in[kMatrixSize][kMatrixSize], double out[kMatrixSize][kMatrixSize]);
bool cvmInvert3(const double in[kMatrixSize][kMatrixSize], double out[kMatrixSize][kMatrixSize]);

// LU factorisation in place without pivoting (unit lower triangle below the diagonal).
bool LU(double a[kMatrixSize][kMatrixSize]);
// LUP factorisation in place of an n x n matrix held by row pointers: the rows are exchanged
// through the pointers; p[0..n-1] receives the row order and p[n] is n plus the exchanges.
bool LUPDecompose(double** a, int n, double tolerance, int* p);
// The inverse from an LUP factorisation, column by column, into the n x n matrix inverse.
void LUPInvert(double* const* a, const int* p, int n, double** inverse);

// out = a x b for a 13 x 13 matrix and a 13-vector.
void cvmMul_(const double a[kMatrixSize][kMatrixSize], const double* b, double* out);

}  // namespace older
