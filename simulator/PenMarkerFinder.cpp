#include "simulator/PenMarkerFinder.h"

#include "T3SetupCtrl/control/PenMarker.h"

#include <opencv2/imgproc.hpp>

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>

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
    const int small = (pen_marker::kSize + kShrink / 2) / kShrink;
    cv::resize(m_rings, m_smallRings, cv::Size(small, small), 0.0, 0.0, cv::INTER_AREA);
}

PenMarkerFinder::Sighting PenMarkerFinder::find(const cv::Mat& screen)
{
    Sighting sighting;
    if (screen.type() != CV_8UC1 || screen.cols < pen_marker::kSize || screen.rows < pen_marker::kSize)
        return sighting;

    cv::resize(screen, m_small, cv::Size(screen.cols / kShrink, screen.rows / kShrink), 0.0, 0.0, cv::INTER_AREA);
    if (m_small.cols < m_smallRings.cols || m_small.rows < m_smallRings.rows)
        return sighting;
    cv::matchTemplate(m_small, m_smallRings, m_scores, cv::TM_CCOEFF_NORMED);
    cv::Point coarse;
    cv::minMaxLoc(m_scores, nullptr, nullptr, nullptr, &coarse);
    // The coarse hit's middle, back at full size, gives the picture's top-left corner.
    const double scale = static_cast<double>(screen.cols) / m_small.cols;
    const int guessX = cvRound((coarse.x + m_smallRings.cols / 2.0) * scale) - pen_marker::kHalf;
    const int guessY = cvRound((coarse.y + m_smallRings.rows / 2.0) * scale) - pen_marker::kHalf;

    const cv::Rect bounds(0, 0, screen.cols, screen.rows);
    const cv::Rect area = cv::Rect(guessX - kFineReach, guessY - kFineReach, pen_marker::kSize + 2 * kFineReach,
                                   pen_marker::kSize + 2 * kFineReach)
                          & bounds;
    if (area.width < pen_marker::kSize || area.height < pen_marker::kSize)
        return sighting;
    cv::matchTemplate(screen(area), m_rings, m_scores, cv::TM_CCOEFF_NORMED);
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
