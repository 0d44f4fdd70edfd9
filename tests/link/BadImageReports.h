#pragma once

// The image reports no link may place, for either module's image layout: lengths, sequence
// numbers and reads outside the report, the live frame or the capture.

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <cstdint>
#include <vector>

namespace linktest {

struct BadImageReport {
    const char* name;
    std::uint32_t code;
    std::int32_t lengthField;
    std::int32_t sequence;
    int readLength;  // -1: a full report
};

// The cases for a layout with these numbers of capture and live-frame reports.
std::vector<BadImageReport> badImageReports(ModuleProtocol::ImageLayout layout, int captureReports, int liveReports);

} // namespace linktest
