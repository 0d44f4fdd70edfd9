#pragma once

// The newer link of the fuzz targets, on what both links' targets share (FuzzLink.h).

#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "tests/fuzz/FuzzLink.h"

namespace fuzzsupport {

inline CamDevCtrl& link()
{
    return fuzzLink<CamDevCtrl>([](CamDevCtrl& link, SignalReader& reader) {
        QObject::connect(&link, &CamDevCtrl::sigSetPrevTweak, &reader, [&reader](unsigned char* p) { reader.sum(p, 400); });
    });
}

} // namespace fuzzsupport
