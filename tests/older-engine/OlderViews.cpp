/*
 * Builds the simulated cameras, scenes and error measures for tests of the older recognition and
 * fit. A view starts in projectorView, which fits a homography to the reference places of the
 * centre discs; windowView restricts it to a window inside the projected area, and mountedView
 * turns or mirrors the result for ceiling and rear mounting. drawOlderPattern and resultImages
 * supply the pictures. methodError and cameraError compare fitted parameters with two different
 * references. methodError reads what the run under test left in older::g_val and older::acWindow,
 * and its own fit then overwrites the error and iteration values in g_val.
 */
#include "tests/older-engine/OlderViews.h"

#include "T3SetupCtrl/engine/CalibrationWide.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "setup-older/engine/CalibrationFit.h"
#include "setup-older/engine/ReferenceData.h"
#include "setup-older/marks/CalibrationMarks.h"
#include "tests/engine/SyntheticPattern.h"

#include <QImage>
#include <QPainter>
#include <QtGlobal>

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace older_views {

// Every resolution other than FHD, XGA and none included, counts as a 1280 x 800 projector.
cv::Size projectorSize(int resolution)
{
    return resolution == RESOLUTION_FHD ? cv::Size(1920, 1080) : cv::Size(1280, 800);
}

// The reference lens is in the order cx, cy, k1, k2, k3. A shift of 0 returns it unchanged; a
// shift of 1 moves the centre by (4, -3) camera pixels and changes the three coefficients by +3,
// -3 and +2 percent.
simulator::RadialLens moduleLens(int resolution, double shift)
{
    const double* l = older::resolutionReference(resolution).lens;
    return {l[0] + 4.0 * shift, l[1] - 3.0 * shift, l[2] * (1.0 + 0.03 * shift), l[3] * (1.0 - 0.03 * shift),
            l[4] * (1.0 + 0.02 * shift)};
}

simulator::CameraModel projectorView(int resolution, const simulator::RadialLens& lens, const Pose& pose)
{
    const older::ResolutionReference& ref = older::resolutionReference(resolution);
    const cv::Size area = projectorSize(resolution);
    Point2D32f marks[kMaxMarks];
    older::InitialCalibration(area.width, area.height, true, DEVICE_TYPE_2, marks);

    cv::Point2d centroid(0.0, 0.0);
    // The divisor is the number of centre discs and has to follow kCentrePatterns if that list
    // changes.
    for (int i : older::kCentrePatterns)
        centroid += cv::Point2d(ref.centres[i].x(), ref.centres[i].y()) / 6.0;
    const double a = pose.rotation * M_PI / 180.0;
    // An identity homography leaves only the lens, so correct() takes out the distortion and
    // nothing else. This has to come before the homography fit, since a homography cannot express
    // radial distortion.
    const simulator::CameraModel radial({1, 0, 0, 0, 1, 0, 0, 0, lens.cx, lens.cy, lens.k1, lens.k2, lens.k3});
    std::vector<cv::Point2d> corrected, window;
    for (int i : older::kCentrePatterns) {
        const cv::Point2d d = cv::Point2d(ref.centres[i].x(), ref.centres[i].y()) - centroid;
        // Rotation and scale act about the centroid, so they leave the middle of the pattern in
        // place and only dx and dy move it.
        const cv::Point2d seen =
            centroid
            + pose.scale * cv::Point2d(std::cos(a) * d.x - std::sin(a) * d.y, std::sin(a) * d.x + std::cos(a) * d.y)
            + cv::Point2d(pose.dx, pose.dy);
        corrected.push_back(radial.correct(seen));
        window.emplace_back(marks[i].x, marks[i].y);
    }
    // Method 0 is a plain least-squares fit over all points. Six pairs are more than the four a
    // homography needs, so the discs may end slightly off their reference places.
    const cv::Mat h = cv::findHomography(corrected, window, 0);
    // The model stores eight homography entries and takes the ninth as 1, hence the division by
    // it.
    const double s = h.at<double>(2, 2);
    return simulator::CameraModel({h.at<double>(0, 0) / s, h.at<double>(0, 1) / s, h.at<double>(0, 2) / s,
                                   h.at<double>(1, 0) / s, h.at<double>(1, 1) / s, h.at<double>(1, 2) / s,
                                   h.at<double>(2, 0) / s, h.at<double>(2, 1) / s, lens.cx, lens.cy, lens.k1, lens.k2,
                                   lens.k3});
}

simulator::CameraModel windowView(const simulator::CameraModel& projector, int resolution, int w, int h)
{
    const cv::Size area = projectorSize(resolution);
    // The window is enlarged until it meets the first edge of the projected area, then centred.
    // For 1024 x 768 on 1280 x 800, s is min(1.25, 1.0417) = 1.0417, the width becomes 1066.67 and
    // the origin (106.67, 0).
    const double s = std::min(double(area.width) / w, double(area.height) / h);
    const cv::Point2d origin((area.width - s * w) / 2.0, (area.height - s * h) / 2.0);
    const cv::Point2d corners[4] = {{0.0, 0.0}, {w - 1.0, 0.0}, {w - 1.0, h - 1.0}, {0.0, h - 1.0}};
    std::array<cv::Point2d, 4> camera;
    for (int k = 0; k < 4; ++k)
        projector.windowToCamera(origin + s * corners[k], &camera[k]);
    simulator::CameraModel view;
    simulator::CameraModel::fromCorners(projector.lens(), camera, w, h, &view);
    return view;
}

simulator::CameraModel tableView(int w, int h)
{
    const Pose pose{6, -4, 0.5, 1.01};
    return windowView(projectorView(RESOLUTION_WXGA, moduleLens(RESOLUTION_WXGA, 0.5), pose), RESOLUTION_WXGA, w, h);
}

simulator::CameraModel mountedView(const simulator::CameraModel& table, int w, int h, int ceiling, int rear)
{
    // A ceiling mount turns the picture by 180 degrees, which flips both axes, and rear projection
    // mirrors x. With both, the two x flips cancel and only y is flipped.
    const bool flipX = (ceiling != 0) != (rear != 0);
    const bool flipY = ceiling != 0;
    const cv::Matx33d flip(flipX ? -1.0 : 1.0, 0.0, flipX ? w - 1.0 : 0.0, 0.0, flipY ? -1.0 : 1.0,
                           flipY ? h - 1.0 : 0.0, 0.0, 0.0, 1.0);
    simulator::CameraModel::Params p = table.params();
    // The flip is multiplied on the left because it acts on window coordinates, after the camera
    // has been mapped. The lens terms from index 8 on belong to the camera side and stay as they
    // are.
    const cv::Matx33d m = flip * cv::Matx33d(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 1.0);
    for (int k = 0; k < 8; ++k)
        p[static_cast<size_t>(k)] = m.val[k] / m(2, 2);
    return simulator::CameraModel(p);
}

cv::Point2d discCentroid(const simulator::CameraModel& truth, const cv::Mat& scene, cv::Point2d centre)
{
    // The drawn disc: its dark pixels near the centre.
    constexpr int kReach = 120;  // window pixels, beyond the largest disc
    // The box must hold no part of another disc. At 1280 x 800 the nearest neighbour is about 219
    // px away with a radius of 50, so it begins beyond the reach of 120.
    const cv::Rect box =
        cv::Rect(cv::Point(int(centre.x) - kReach, int(centre.y) - kReach), cv::Size(2 * kReach, 2 * kReach))
        & cv::Rect(0, 0, scene.cols, scene.rows);
    double count = 0.0;
    cv::Point2d sum(0.0, 0.0);
    for (int y = box.y; y < box.br().y; ++y) {
        for (int x = box.x; x < box.br().x; ++x) {
            if (scene.at<uchar>(y, x) < 128) {
                sum += cv::Point2d(x, y);
                ++count;
            }
        }
    }
    const cv::Point2d drawn = sum / count;
    // The squared radius of a circle with the same area as the counted pixels, so the pen's extra
    // width is included.
    const double radius2 = count / M_PI;

    // The camera region that sees it, sampled 4 x 4 per camera pixel.
    constexpr int kSubsamples = 4;
    cv::Point2d seen;
    truth.windowToCamera(drawn, &seen);
    // The window radius serves as the search reach in camera pixels, with 10 to spare, so the
    // camera must not see the disc much larger than it is drawn.
    const int reach = int(std::sqrt(radius2)) + 10;
    double area = 0.0;
    cv::Point2d moment(0.0, 0.0);
    for (int y = int(seen.y) - reach; y <= int(seen.y) + reach; ++y) {
        for (int x = int(seen.x) - reach; x <= int(seen.x) + reach; ++x) {
            for (int sy = 0; sy < kSubsamples; ++sy) {
                for (int sx = 0; sx < kSubsamples; ++sx) {
                    // The four offsets are -0.375, -0.125, 0.125 and 0.375, symmetric about the
                    // pixel centre, which lies at whole coordinates.
                    const cv::Point2d p(x + (sx + 0.5) / kSubsamples - 0.5, y + (sy + 0.5) / kSubsamples - 0.5);
                    // Samples are tested in the window and averaged in the camera. Perspective and
                    // lens make that average differ from the image of the disc's centre, and a
                    // centroid measured in the camera picture corresponds to the average.
                    const cv::Point2d d = truth.cameraToWindow(p) - drawn;
                    if (d.dot(d) < radius2) {
                        moment += p;
                        area += 1.0;
                    }
                }
            }
        }
    }
    return moment / area;
}

cv::Mat drawOlderPattern(int w, int h, int ceiling, Point2D32f* marks)
{
    older::InitialCalibration(w, h, true, DEVICE_TYPE_2, marks);
    QImage window(w, h, QImage::Format_Grayscale8);
    window.fill(QColor(128, 128, 128));
    QPainter painter(&window);
    older::OnDrawPattern(painter, w, h, marks, DEVICE_TYPE_2, ceiling);
    painter.end();
    cv::Mat grey(h, w, CV_8UC1);
    // Copied row by row, as QImage may pad its scan lines while this Mat has none.
    for (int y = 0; y < h; ++y)
        std::memcpy(grey.ptr(y), window.constScanLine(y), static_cast<size_t>(w));
    return grey;
}

// Grid indices follow the camera's picture, marks follow the window. Index 1 is entry 14 for a
// ceiling mount, 2 for rear projection and 13 for both.
int drawnEntry(int i, int ceiling, int rear)
{
    const int r = i / 4;
    const int c = i % 4;
    const int row = ceiling ? 3 - r : r;
    const int column = (ceiling != 0) != (rear != 0) ? 3 - c : c;
    return row * 4 + column;
}

simulator::ResultImages resultImages(simulator::ModuleCamera& camera, const cv::Mat& scene)
{
    cv::Mat black, white, pattern;
    captureSet(camera, scene, black, white, pattern);
    simulator::ResultImages images;
    simulator::generateResultImages(black, white, pattern, &images);
    return images;
}

}  // namespace older_views

namespace older_views {

namespace {

// Where the camera sees the centroid of the disc that the recognition calls grid index i.
cv::Point2d trueCameraPoint(const simulator::CameraModel& truth, int ceiling, int rear, const cv::Mat& scene,
                            const Point2D32f* marks, int i)
{
    const Point2D32f& drawn = marks[drawnEntry(i, ceiling, rear)];
    return discCentroid(truth, scene, cv::Point2d(qRound(drawn.x), qRound(drawn.y)));
}

}  // namespace

// Measures params against the map that the same fit finds from the true disc centroids, so the
// error of the fitting method itself is in both and the difference comes from the measured points.
MapError methodError(const double* params, const simulator::CameraModel& truth, int resolution, int ceiling,
                     int rear, const cv::Mat& scene, const Point2D32f* marks, int w, int h)
{
    const older::ResolutionReference& ref = older::resolutionReference(resolution);
    CvPointD camera[older::kPatternCount];
    CvPointD window[older::kPatternCount];
    int n = 0;
    for (int i = 0; i < older::kPatternCount; ++i) {
        // Only indices the run found are used, by the same limit of 3 as the fit's entry, so both
        // fits rest on the same set of marks.
        if (!(older::g_val.asCenterOfPatternsOrg[i].x > 3.0f && older::g_val.asCenterOfPatternsOrg[i].y > 3.0f))
            continue;
        const cv::Point2d p = trueCameraPoint(truth, ceiling, rear, scene, marks, i);
        camera[n] = CvPointD(p.x + ref.tweakX[i], p.y + ref.tweakY[i]);
        window[n] = older::acWindow[i];
        ++n;
    }
    double target[kCalibParamCount] = {};
    older::AC_CalcCalibParameter(n, camera, window, target, 3);
    // The lambda keeps the model alive through its shared pointer, and copies of the lambda share
    // one model.
    auto model = std::make_shared<CalibrationWide>();
    model->setParameters(target);
    return compareWithReference(
        params,
        [model](cv::Point2d p, cv::Point2d* q) {
            model->CalPosition(p.x, p.y, &q->x, &q->y);
            return std::isfinite(q->x) && std::isfinite(q->y);
        },
        w, h, marks, older::kPatternCount);
}

// Measures params against the simulated camera itself, so the error of the fitting method counts
// here too.
MapError cameraError(const double* params, const simulator::CameraModel& truth, int ceiling, int rear,
                     const Point2D32f* marks, int w, int h)
{
    // The fit pairs each grid index with the mark at the same index, so for a turned or mirrored
    // camera it finds the window turned or mirrored like the indices.
    const bool flipX = (ceiling != 0) != (rear != 0);
    const bool flipY = ceiling != 0;
    return compareWithReference(
        params,
        [&](cv::Point2d p, cv::Point2d* q) {
            // Mirrored marks add up to w - 1/3, not w - 1, hence the extra 2/3: at width 1280,
            // 1279 - 70.33 + 0.67 = 1209.33, the opposite mark.
            const cv::Point2d t = truth.cameraToWindow(p);
            *q = cv::Point2d(flipX ? w - 1 - t.x + 2.0 / 3.0 : t.x, flipY ? h - 1 - t.y + 2.0 / 3.0 : t.y);
            return std::isfinite(q->x) && std::isfinite(q->y);
        },
        w, h, marks, older::kPatternCount);
}

}  // namespace older_views
