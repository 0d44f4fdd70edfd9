#include "simulator/CameraModel.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace simulator {

namespace {

enum Index { H11, H12, H13, H21, H22, H23, H31, H32, CX, CY, K1, K2, K3 };

// Newton steps for the radius: the correction is a smooth polynomial, so a few steps reach
// double precision; the bound only stops a diverging start.
constexpr int kMaxNewtonSteps = 50;
// Radius accuracy, camera pixels: far below what any test resolves.
constexpr double kRadiusTolerance = 1e-10;

cv::Matx33d projection(const CameraModel::Params& p)
{
    return cv::Matx33d(p[H11], p[H12], p[H13], p[H21], p[H22], p[H23], p[H31], p[H32], 1.0);
}

void setProjection(CameraModel::Params& p, const cv::Matx33d& h)
{
    const double s = h(2, 2);
    p[H11] = h(0, 0) / s;
    p[H12] = h(0, 1) / s;
    p[H13] = h(0, 2) / s;
    p[H21] = h(1, 0) / s;
    p[H22] = h(1, 1) / s;
    p[H23] = h(1, 2) / s;
    p[H31] = h(2, 0) / s;
    p[H32] = h(2, 1) / s;
}

} // namespace

CameraModel::CameraModel() : m_params{1, 0, 0, 0, 1, 0, 0, 0, 640.0, 360.0, 0, 0, 0} {}

CameraModel::CameraModel(const Params& params) : m_params(params) {}

RadialLens CameraModel::lensPreset(int lens, int firmwareNumber)
{
    switch (lens) {
    case 1:
        return {682.6771, 325.4162, 2.945825e-07, 2.667841e-13, -1.078467e-19};
    case 2:
    case 4:
        return {619.8648, 330.0687, 1.12361e-08, 1.89171e-12, -4.075417e-19};
    case 3:
        if (firmwareNumber < 10)
            return {612.0396, 325.86, 1.357969e-06, -1.929077e-13, 1.002503e-17};
        return {617.2931, 351.1378, 1.330351e-06, -7.278473e-13, 9.205437e-18};
    default:
        return {};
    }
}

bool CameraModel::fromCorners(const RadialLens& lens, const std::array<cv::Point2d, 4>& cameraCorners,
                              int windowWidth, int windowHeight, CameraModel* out)
{
    if (windowWidth < 2 || windowHeight < 2)
        return false;
    Params p{1, 0, 0, 0, 1, 0, 0, 0, lens.cx, lens.cy, lens.k1, lens.k2, lens.k3};
    const CameraModel radialOnly(p);
    const cv::Point2f window[4] = {{0.0f, 0.0f},
                                   {float(windowWidth - 1), 0.0f},
                                   {float(windowWidth - 1), float(windowHeight - 1)},
                                   {0.0f, float(windowHeight - 1)}};
    cv::Point2f corrected[4];
    for (int i = 0; i < 4; ++i)
        corrected[i] = cv::Point2f(radialOnly.correct(cameraCorners[i]));
    const cv::Mat h = cv::getPerspectiveTransform(corrected, window);
    if (h.empty() || !cv::checkRange(h) || h.at<double>(2, 2) == 0.0)
        return false;
    setProjection(p, cv::Matx33d(h));
    const CameraModel model(p);
    // A degenerate quadrilateral gives a zero or meaningless matrix: check it maps the corners.
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d w = model.cameraToWindow(cameraCorners[i]);
        if (!(std::abs(w.x - window[i].x) < 0.5 && std::abs(w.y - window[i].y) < 0.5))
            return false;
    }
    *out = model;
    return true;
}

std::array<cv::Point2d, 4> CameraModel::standardCorners()
{
    // The screen covers about 70 % of the 1280 x 720 image (its edges, bowed outwards by the
    // barrel lens, keep 16 px or more from the image border); the top edge is 180 px narrower
    // than the bottom one. Slightly tilted, as a hand-aimed module is.
    return {cv::Point2d(170.0, 115.0), cv::Point2d(1110.0, 111.0), cv::Point2d(1200.0, 575.0),
            cv::Point2d(80.0, 579.0)};
}

CameraModel CameraModel::standard(int windowWidth, int windowHeight)
{
    CameraModel model;
    fromCorners(lensPreset(3, 10), standardCorners(), windowWidth, windowHeight, &model);
    return model;
}

CameraModel CameraModel::mounted(bool ceiling, bool rear) const
{
    // Camera pixel p' of the mounted camera is pixel T(p') of this one, with T a flip about the
    // pixel centres. The correction commutes with T when its centre is flipped too, so the
    // mounted model is: centre T(c), projection H * T.
    const double ax = kCameraWidth - 1, ay = kCameraHeight - 1;
    const bool flipX = ceiling != rear;  // ceiling turns (both axes), rear mirrors x: xor for x
    const bool flipY = ceiling;
    const cv::Matx33d t(flipX ? -1.0 : 1.0, 0.0, flipX ? ax : 0.0, 0.0, flipY ? -1.0 : 1.0,
                        flipY ? ay : 0.0, 0.0, 0.0, 1.0);
    Params p = m_params;
    setProjection(p, projection(m_params) * t);
    if (flipX)
        p[CX] = ax - p[CX];
    if (flipY)
        p[CY] = ay - p[CY];
    return CameraModel(p);
}

RadialLens CameraModel::lens() const
{
    return {m_params[CX], m_params[CY], m_params[K1], m_params[K2], m_params[K3]};
}

cv::Point2d CameraModel::correct(cv::Point2d camera) const
{
    const Params& p = m_params;
    const double dx = camera.x - p[CX], dy = camera.y - p[CY];
    const double r2 = dx * dx + dy * dy;
    const double f = 1.0 + p[K1] * r2 + p[K2] * r2 * r2 + p[K3] * r2 * r2 * r2;
    return {p[CX] + f * dx, p[CY] + f * dy};
}

cv::Point2d CameraModel::cameraToWindow(cv::Point2d camera) const
{
    const Params& p = m_params;
    const cv::Point2d u = correct(camera);
    const double d = p[H31] * u.x + p[H32] * u.y + 1.0;
    return {(p[H11] * u.x + p[H12] * u.y + p[H13]) / d, (p[H21] * u.x + p[H22] * u.y + p[H23]) / d};
}

bool CameraModel::windowToCamera(cv::Point2d window, cv::Point2d* camera) const
{
    const Params& p = m_params;
    const cv::Vec3d u = projection(p).inv() * cv::Vec3d(window.x, window.y, 1.0);
    // The corrected point must have a positive denominator, as the points in front do.
    if (!(u[2] != 0.0) || !std::isfinite(u[0] / u[2]) || !std::isfinite(u[1] / u[2]))
        return false;
    const cv::Point2d corrected(u[0] / u[2], u[1] / u[2]);
    const double d = p[H31] * corrected.x + p[H32] * corrected.y + 1.0;
    if (!(d > 0.0))
        return false;
    // Along the radius the correction is rho = r * f(r^2); solve for r.
    const cv::Point2d fromCentre(corrected.x - p[CX], corrected.y - p[CY]);
    const double rho = std::hypot(fromCentre.x, fromCentre.y);
    if (rho == 0.0) {
        *camera = cv::Point2d(p[CX], p[CY]);
        return true;
    }
    double r = rho;
    for (int step = 0; step < kMaxNewtonSteps; ++step) {
        const double r2 = r * r;
        const double g = r * (1.0 + p[K1] * r2 + p[K2] * r2 * r2 + p[K3] * r2 * r2 * r2) - rho;
        const double slope = 1.0 + 3.0 * p[K1] * r2 + 5.0 * p[K2] * r2 * r2 + 7.0 * p[K3] * r2 * r2 * r2;
        if (!(slope > 0.0))
            return false;
        const double next = r - g / slope;
        if (!std::isfinite(next) || next < 0.0)
            return false;
        const bool converged = std::abs(next - r) < kRadiusTolerance;
        r = next;
        if (converged) {
            *camera = cv::Point2d(p[CX] + fromCentre.x * r / rho, p[CY] + fromCentre.y * r / rho);
            return true;
        }
    }
    return false;
}

} // namespace simulator
