#pragma once

#include "simulator/SceneSource.h"

#include <opencv2/core/mat.hpp>

namespace simulator {

// The leftmost screen (the one with the smallest geometry left edge), grabbed with Qt and
// turned grey, scaled to the screen's logical size (window pixels) when its pixel ratio is not 1.
// Qt grabs only on the GUI thread: from another thread the grab is queued to the application's
// thread and waited for up to the time-out; the GUI thread serves it even while it sits in a
// nested wait loop. No QGuiApplication, no screen, or a time-out gives an empty scene.
class ScreenSceneSource : public SceneSource {
public:
    // Default wait for the GUI thread, ms: a grab takes a few ms, a busy GUI thread (recognition
    // runs on it) may not serve it for seconds, and the module's exposure must not wait that long.
    static constexpr int kDefaultTimeoutMs = 500;

    explicit ScreenSceneSource(int timeoutMs = kDefaultTimeoutMs);
    cv::Mat scene() override;

private:
    int m_timeoutMs;
};

} // namespace simulator
