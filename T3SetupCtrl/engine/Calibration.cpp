#include "T3SetupCtrl/engine/Calibration.h"

#include <opencv2/core.hpp>

#include <algorithm>

void Calibration::CalibrationMain()
{
    GetMatA();
    GetTransMatA();
    GetCovMat();
    GetEigenVV();
    GetMatP();
}

void Calibration::getParameters(double* out) const
{
    std::copy(h, h + 9, out);
}

void Calibration::CalcNewPoint(double x, double y, double* X, double* Y) const
{
    const double d = h[6] * x + h[7] * y + h[8];
    *X = (h[0] * x + h[1] * y + h[2]) / d;
    *Y = (h[3] * x + h[4] * y + h[5]) / d;
}

void Calibration::GetMatA()
{
    // The point arrays hold kMaxPairs pairs; a larger count would read past them.
    const int pairs = std::clamp(n, 0, kMaxPairs);
    A.create(2 * pairs, 9, CV_64FC1);
    for (int i = 0; i < pairs; ++i) {
        // The products are formed in single precision from the stored single-precision points and
        // only then widened, so the homography carries that rounding.
        const float x = cameraPoints[i][0];
        const float y = cameraPoints[i][1];
        const float X = screenPoints[i][0];
        const float Y = screenPoints[i][1];
        const float rowX[9] = {x, y, 1.0f, 0.0f, 0.0f, 0.0f, -x * X, -y * X, -X};
        const float rowY[9] = {0.0f, 0.0f, 0.0f, x, y, 1.0f, -x * Y, -y * Y, -Y};
        double* ax = A.ptr<double>(2 * i);
        double* ay = A.ptr<double>(2 * i + 1);
        std::copy(rowX, rowX + 9, ax);
        std::copy(rowY, rowY + 9, ay);
    }
}

void Calibration::GetTransMatA()
{
    cv::transpose(A, At);
}

void Calibration::GetCovMat()
{
    if (A.rows == 0) {
        // No pairs: the normal matrix is zero (a product over an empty inner dimension).
        AtA = cv::Mat::zeros(9, 9, CV_64FC1);
        return;
    }
    cv::gemm(At, A, 1.0, cv::noArray(), 0.0, AtA);
}

void Calibration::GetEigenVV()
{
    // Eigenvalues in descending order, eigenvectors as rows in the same order.
    cv::eigen(AtA, eigenvalues, eigenvectors);
}

void Calibration::GetMatP()
{
    // The eigenvector of the smallest eigenvalue, unit length, sign as it comes.
    const double* row = eigenvectors.ptr<double>(8);
    std::copy(row, row + 9, h);
}
