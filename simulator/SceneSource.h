#pragma once

#include <opencv2/core/mat.hpp>

namespace simulator {

// What the module's camera looks at: the image on the leftmost screen, in window pixels.
class SceneSource {
public:
    virtual ~SceneSource() = default;
    // The current scene as a CV_8UC1 image of the window (W x H), owned by the caller; an empty
    // image when there is nothing to see (the camera then sees the dark room). Any thread.
    virtual cv::Mat scene() = 0;
};

} // namespace simulator
