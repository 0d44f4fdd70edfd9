#pragma once

#include "simulator/CameraModel.h"

#include <opencv2/core/types.hpp>

namespace simulator {

// The older module's own standard view: on the table before the projector, its camera sees the
// projected area through the module's fixed lens for the projector's resolution (eResolution), as
// the older recognition takes for its reference: the six centre discs of its pattern appear at
// their reference places. A 1080p projector shows a 16:9 area, any other resolution (also none
// told yet) a 16:10 one; the w x h window fills that area as the projector scales it: as large as
// fits, centred. An empty or degenerate window gives the identity model. Pure; any thread.
CameraModel olderStandardView(cv::Size window, int projectorResolution);

}  // namespace simulator
