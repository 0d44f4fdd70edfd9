#include "simulator/PenMarkerFinder.h"

#include "T3SetupCtrl/control/PenMarker.h"

#include <opencv2/imgproc.hpp>

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace simulator {

namespace {

// The coarse search looks at the screen shrunk by this factor: the 7-pixel rings stay visible.
constexpr int kShrink = 4;
// Half the side of the square of top-left corners searched at full size around the coarse hit,
// pixels: the coarse hit is good to about kShrink pixels.
constexpr int kFineReach = 2 * kShrink;

// The marker's rings, white on black, drawn as the calibration window's picture draws them.
cv::Mat drawRings()
{
    QImage image(pen_marker::kSize, pen_marker::kSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, pen_marker::kRingWidth));
    painter.setBrush(Qt::NoBrush);
    for (const QRectF& ring : pen_marker::kRings)
        painter.drawArc(ring, 0, 360 * 16);
    painter.end();
    image = image.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat rings(image.height(), image.width(), CV_8UC1);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), image.width(), rings.ptr<uchar>(y));
    return rings;
}

// Share of the marker's picture that must lie on the screen at a place searched: a mark in a
// screen corner shows a quarter of its marker, a mark a few pixels in from it a third.
constexpr double kMinVisibleShare = 0.25;

// Normalised correlation of templ (CV_32FC1) with image at each top-left place, over the pixels
// where visible (CV_32FC1, 1 on the screen, 0 beyond its edge, where image is 0) is 1: the user
// aims at the part of the marker that the screen shows. 0 where too little of it is visible or
// the picture there is flat.
void visibleCorrelation(const cv::Mat& image, const cv::Mat& visible, const cv::Mat& templ, cv::Mat& scores)
{
    const cv::Mat ones = cv::Mat::ones(templ.size(), CV_32FC1);
    const auto sum = [](const cv::Mat& a, const cv::Mat& b) {
        cv::Mat out;
        cv::matchTemplate(a, b, out, cv::TM_CCORR);
        return out;
    };
    const cv::Mat n = sum(visible, ones);
    const cv::Mat sumI = sum(image, ones);
    const cv::Mat sumII = sum(image.mul(image), ones);
    const cv::Mat sumIT = sum(image, templ);
    const cv::Mat sumT = sum(visible, templ);
    const cv::Mat sumTT = sum(visible, templ.mul(templ));
    const double least = kMinVisibleShare * templ.total();
    scores.create(n.size(), CV_32FC1);
    for (int y = 0; y < n.rows; ++y) {
        for (int x = 0; x < n.cols; ++x) {
            const double count = n.at<float>(y, x);
            float& score = scores.at<float>(y, x);
            score = 0.0f;
            if (count < least)
                continue;
            const double si = sumI.at<float>(y, x), st = sumT.at<float>(y, x);
            const double covariance = sumIT.at<float>(y, x) - si * st / count;
            const double varianceI = sumII.at<float>(y, x) - si * si / count;
            const double varianceT = sumTT.at<float>(y, x) - st * st / count;
            // Below a grey level's spread per pixel the picture is flat (levels scaled to 0..1).
            const double flat = count / (255.0 * 255.0);
            if (varianceI > flat && varianceT > flat)
                score = static_cast<float>(covariance / std::sqrt(varianceI * varianceT));
        }
    }
}

// The rectangle `area` of the 8-bit picture at levels 0..1 into patch, 0 where it lies beyond the
// picture, and visible 1 where it lies on it; returns patch.
const cv::Mat& onScreen(const cv::Mat& picture, const cv::Rect& area, cv::Mat& patch, cv::Mat& visible)
{
    const cv::Rect inside = area & cv::Rect(0, 0, picture.cols, picture.rows);
    patch = cv::Mat::zeros(area.size(), CV_32FC1);
    visible = cv::Mat::zeros(area.size(), CV_32FC1);
    if (inside.empty())
        return patch;
    const cv::Rect at = inside - area.tl();
    picture(inside).convertTo(patch(at), CV_32FC1, 1.0 / 255.0);
    visible(at).setTo(1.0);
    return patch;
}

// The vertex of the parabola through (-1, a), (0, b), (1, c), as an offset from 0; 0 when flat.
double vertex(double a, double b, double c)
{
    const double curvature = a - 2.0 * b + c;
    if (!(curvature < 0.0))
        return 0.0;
    return std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
}

}  // namespace

PenMarkerFinder::PenMarkerFinder()
    : m_rings(drawRings())
{
    m_rings.convertTo(m_ringLevels, CV_32FC1, 1.0 / 255.0);
    const int small = (pen_marker::kSize + kShrink / 2) / kShrink;
    cv::resize(m_rings, m_smallRings, cv::Size(small, small), 0.0, 0.0, cv::INTER_AREA);
}

PenMarkerFinder::Sighting PenMarkerFinder::find(const cv::Mat& screen)
{
    Sighting sighting;
    if (screen.type() != CV_8UC1 || screen.cols < pen_marker::kSize || screen.rows < pen_marker::kSize)
        return sighting;

    // Both searches look at the screen with room around it for the part of a marker beyond its
    // edge (a mark near a corner).
    // The coarse search takes the room beyond the edge as black, the marker's own background:
    // a marker partly beyond it still scores well above anything else on the black screen.
    cv::resize(screen, m_small, cv::Size(screen.cols / kShrink, screen.rows / kShrink), 0.0, 0.0, cv::INTER_AREA);
    const int smallPad = m_smallRings.cols / 2;
    cv::copyMakeBorder(m_small, m_patch, smallPad, smallPad, smallPad, smallPad, cv::BORDER_CONSTANT, 0);
    cv::matchTemplate(m_patch, m_smallRings, m_scores, cv::TM_CCOEFF_NORMED);
    cv::Point coarse;
    cv::minMaxLoc(m_scores, nullptr, nullptr, nullptr, &coarse);
    // The coarse hit's middle, back at full size, gives the picture's top-left corner.
    const double scale = static_cast<double>(screen.cols) / m_small.cols;
    const int guessX = cvRound((coarse.x - smallPad + m_smallRings.cols / 2.0) * scale) - pen_marker::kHalf;
    const int guessY = cvRound((coarse.y - smallPad + m_smallRings.rows / 2.0) * scale) - pen_marker::kHalf;

    const cv::Rect area(guessX - kFineReach, guessY - kFineReach, pen_marker::kSize + 2 * kFineReach,
                        pen_marker::kSize + 2 * kFineReach);
    visibleCorrelation(onScreen(screen, area, m_patch, m_visible), m_visible, m_ringLevels, m_scores);
    double best = 0.0;
    cv::Point at;
    cv::minMaxLoc(m_scores, nullptr, &best, nullptr, &at);
    sighting.score = best;
    if (!(best >= kMinScore))
        return sighting;

    const auto score = [&](int x, int y) { return static_cast<double>(m_scores.at<float>(y, x)); };
    const double dx =
        at.x > 0 && at.x + 1 < m_scores.cols ? vertex(score(at.x - 1, at.y), best, score(at.x + 1, at.y)) : 0.0;
    const double dy =
        at.y > 0 && at.y + 1 < m_scores.rows ? vertex(score(at.x, at.y - 1), best, score(at.x, at.y + 1)) : 0.0;
    sighting.found = true;
    sighting.centre = cv::Point2d(area.x + at.x + dx + pen_marker::kHalf, area.y + at.y + dy + pen_marker::kHalf);
    return sighting;
}

}  // namespace simulator
