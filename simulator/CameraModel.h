#pragma once

#include <opencv2/core/types.hpp>

#include <array>

namespace simulator {

// Radial part of the camera model: centre and coefficients of r^2, r^4, r^6 (r in camera pixels).
struct RadialLens {
    double cx = 640.0;
    double cy = 360.0;
    double k1 = 0.0;
    double k2 = 0.0;
    double k3 = 0.0;
};

// The ground-truth camera of the simulated module: the camera-to-window map with the 13
// parameters in calibration order (h11, h12, h13, h21, h22, h23, h31, h32, cx, cy, k1, k2, k3):
// radial correction about (cx, cy), then a projective transform with h33 = 1. Evaluated here on
// its own, so that what the calibration recovers is checked against an independent model.
// A value type: copy freely; every member may be called from any thread on its own copy.
class CameraModel {
public:
    static constexpr int kCameraWidth = 1280;
    static constexpr int kCameraHeight = 720;
    using Params = std::array<double, 13>;

    // Identity projection and no distortion: camera pixel = window pixel.
    CameraModel();
    explicit CameraModel(const Params& params);

    // The radial start values of a lens type and firmware number, as the module's lenses have
    // them (lens 3 differs below and from firmware number 10); an unknown lens has no distortion.
    static RadialLens lensPreset(int lens, int firmwareNumber);

    // The model whose window pixels (0, 0), (W-1, 0), (W-1, H-1), (0, H-1) appear at the given
    // camera pixels (distorted, as the sensor sees them), in this order. The corners are
    // corrected with the lens and the projective part is fitted to them exactly.
    // Returns false (and leaves *out alone) when W or H is below 2 or the four points are
    // degenerate (three on a line, or a transform that does not map them back).
    static bool fromCorners(const RadialLens& lens, const std::array<cv::Point2d, 4>& cameraCorners,
                            int windowWidth, int windowHeight, CameraModel* out);

    // The default view of a W x H window, table mount: the screen fills about 70 % of the image
    // and lies wholly inside it, its top edge narrower than its bottom edge, seen through the
    // barrel distortion of lens 3 with firmware number 10 or more (the current firmware).
    static CameraModel standard(int windowWidth, int windowHeight);
    // The camera pixels where standard() puts the four window corners (order as fromCorners).
    static std::array<cv::Point2d, 4> standardCorners();

    // This model as the camera sees the same screen when mounted differently: ceiling mount
    // turns the camera image by 180 degrees, rear projection mirrors it left to right, both
    // together flip it top to bottom. Exact: capture pixel (x, y) of the mounted camera sees what
    // pixel (1279 - x, y) (rear), (1279 - x, 719 - y) (ceiling) of this one sees. The result is
    // again a 13-parameter model (the flip moves the lens centre and folds into the projection).
    CameraModel mounted(bool ceiling, bool rear) const;

    const Params& params() const { return m_params; }
    RadialLens lens() const;

    // Corrected camera point (radial step only).
    cv::Point2d correct(cv::Point2d camera) const;
    // Window point seen by camera pixel (x, y). Where the projective denominator is 0 the result
    // is not finite (that camera ray does not meet the window plane).
    cv::Point2d cameraToWindow(cv::Point2d camera) const;
    // The camera point that sees window point `window`, found by inverting the projection exactly
    // and the radial correction by Newton's method along the radius. Returns false when the point
    // lies behind the projection or the radius does not converge (outside the lens's monotonic
    // range); *camera is then unchanged.
    bool windowToCamera(cv::Point2d window, cv::Point2d* camera) const;

private:
    Params m_params;
};

} // namespace simulator
