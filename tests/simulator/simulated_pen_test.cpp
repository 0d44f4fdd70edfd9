// The simulated user with the pen: where and when it presses, the marker it waits for, its
// noise, its hold and its misses, on pictures of the manual-mark screen.
#include "simulator/SimulatedPen.h"

#include "simulator/ImageSceneSource.h"

#include <opencv2/core.hpp>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

using namespace simulator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kScreenW = 800;
constexpr int kScreenH = 500;
// Longest wait for the pen on a loaded machine, ms; reaching it fails the test.
constexpr int kPatienceMs = 10000;
// Wait that shows that the pen does nothing, ms: several times the pen's rest test.
constexpr int kIdleMs = 400;

// The manual-mark screen with the pen marker's picture on the mark at `mark` (integer pixels:
// the marker rectangle is whole pixels).
cv::Mat screenWithMarker(cv::Point mark)
{
    QImage screen(kScreenW, kScreenH, QImage::Format_RGB32);
    screen.fill(Qt::black);
    QPainter painter(&screen);
    painter.drawImage(QPoint(mark.x - 56, mark.y - 56), QImage(":/T3Pointer/pen1"));
    painter.end();
    return ImageSceneSource::greyCopy(screen);
}

// A screen whose marker glides: each look sees the next place of a path, the last one for good.
class GlidingMarker : public SceneSource {
public:
    explicit GlidingMarker(std::vector<cv::Point> path)
        : m_path(std::move(path))
    {
    }
    cv::Mat scene() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const cv::Point at = m_path[std::min(m_looks++, m_path.size() - 1)];
        return screenWithMarker(at);
    }
    size_t looks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_looks;
    }

private:
    std::mutex m_mutex;  // guards m_looks
    std::vector<cv::Point> m_path;
    size_t m_looks = 0;
};

// What the pen did, in order, with the time of each.
struct PenLog {
    struct Event {
        bool press;
        SimulatedPen::Press pressed;
        long request;
        Clock::time_point at;
    };
    std::mutex mutex;  // guards events
    std::condition_variable changed;
    std::vector<Event> events;

    SimulatedPen::PressHandler onPress()
    {
        return [this](const SimulatedPen::Press& p) { add({true, p, p.request, Clock::now()}); };
    }
    SimulatedPen::LiftHandler onLift()
    {
        return [this](long request) { add({false, {}, request, Clock::now()}); };
    }
    void add(const Event& e)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
        changed.notify_all();
    }
    // Waits until count events have come, or ms passed; returns a copy.
    std::vector<Event> waitFor(size_t count, int ms = kPatienceMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return events.size() >= count; });
        return events;
    }
};

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

PenSettings exactPen(int holdMs)
{
    PenSettings settings;
    settings.noise = 0.0;
    settings.holdMs = holdMs;
    return settings;
}

}  // namespace

TEST(SimulatedPen, PressesTheRestingMarkerOnceAndLiftsAfterTheHold)
{
    auto screen = std::make_shared<ImageSceneSource>(screenWithMarker({300, 200}));
    PenLog log;
    SimulatedPen pen(screen, exactPen(300), log.onPress(), log.onLift());
    const Clock::time_point asked = Clock::now();
    pen.aim(7);
    const std::vector<PenLog::Event> events = log.waitFor(2);
    ASSERT_EQ(events.size(), 2u);
    ASSERT_TRUE(events[0].press);
    EXPECT_EQ(events[0].pressed.request, 7);
    EXPECT_NEAR(events[0].pressed.at.x, 300.0, 0.05);
    EXPECT_NEAR(events[0].pressed.at.y, 200.0, 0.05);
    EXPECT_EQ(events[0].pressed.screen, cv::Size(kScreenW, kScreenH));
    // Three sightings 40 ms apart before the press.
    EXPECT_GE(msBetween(asked, events[0].at), 2 * SimulatedPen::kLookIntervalMs - 5);
    EXPECT_FALSE(events[1].press);
    EXPECT_EQ(events[1].request, 7);
    EXPECT_GE(msBetween(events[0].at, events[1].at), 300.0 - 5);
    EXPECT_EQ(log.waitFor(3, kIdleMs).size(), 2u) << "one press per request";
}

TEST(SimulatedPen, WaitsUntilTheMarkerRests)
{
    // The marker glides 40 px per look over eight looks, then stays.
    std::vector<cv::Point> path;
    for (int i = 0; i <= 8; ++i)
        path.push_back({150 + 40 * i, 150 + 20 * i});
    auto screen = std::make_shared<GlidingMarker>(path);
    PenLog log;
    SimulatedPen pen(screen, exactPen(0), log.onPress(), log.onLift());
    pen.aim(1);
    const std::vector<PenLog::Event> events = log.waitFor(1);
    ASSERT_FALSE(events.empty());
    EXPECT_NEAR(events[0].pressed.at.x, 470.0, 0.05);
    EXPECT_NEAR(events[0].pressed.at.y, 310.0, 0.05);
    EXPECT_GE(screen->looks(), path.size() + SimulatedPen::kRestSightings - 1);
}

TEST(SimulatedPen, MissesWhileToldToAndPressesOnceAllowed)
{
    auto screen = std::make_shared<ImageSceneSource>(screenWithMarker({400, 250}));
    PenLog log;
    PenSettings missing = exactPen(0);
    missing.misses = true;
    SimulatedPen pen(screen, missing, log.onPress(), log.onLift());
    pen.aim(3);
    EXPECT_TRUE(log.waitFor(1, kIdleMs).empty());
    pen.setSettings(exactPen(0));
    const std::vector<PenLog::Event> events = log.waitFor(1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].pressed.request, 3) << "the request waited";
}

TEST(SimulatedPen, AWithdrawnRequestIsNotPressed)
{
    auto screen = std::make_shared<ImageSceneSource>();  // nothing to see yet
    PenLog log;
    SimulatedPen pen(screen, exactPen(0), log.onPress(), log.onLift());
    pen.aim(5);
    pen.withdraw();
    screen->setImage(screenWithMarker({400, 250}));
    EXPECT_TRUE(log.waitFor(1, kIdleMs).empty());
    pen.aim(6);
    const std::vector<PenLog::Event> events = log.waitFor(1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].pressed.request, 6);
}

TEST(SimulatedPen, SpreadsItsPressesByTheNoise)
{
    auto screen = std::make_shared<ImageSceneSource>(screenWithMarker({400, 250}));
    PenLog log;
    PenSettings settings = exactPen(0);
    settings.noise = 0.5;
    SimulatedPen pen(screen, settings, log.onPress(), log.onLift());
    constexpr int kPresses = 20;
    double sumSquares = 0.0;
    double worst = 0.0;
    for (int i = 1; i <= kPresses; ++i) {
        pen.aim(i);
        const std::vector<PenLog::Event> events = log.waitFor(2 * static_cast<size_t>(i));
        ASSERT_EQ(events.size(), 2 * static_cast<size_t>(i));
        const cv::Point2d off = events[2 * static_cast<size_t>(i) - 2].pressed.at - cv::Point2d(400, 250);
        sumSquares += off.dot(off) / 2.0;
        worst = std::max({worst, std::abs(off.x), std::abs(off.y)});
    }
    const double rms = std::sqrt(sumSquares / kPresses);
    std::printf("pen noise 0.5: %d presses, RMS per axis %.3f px, worst %.3f px\n", kPresses, rms, worst);
    EXPECT_GT(rms, 0.3);
    EXPECT_LT(rms, 0.75);
    EXPECT_LT(worst, 2.5);
}
