// Feeds one arbitrary input report (up to 512 bytes, any length) to the link's dispatcher and to
// the live-view drain.
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CamDevCtrl& link = fuzzsupport::link();
    const int length = static_cast<int>(size > 512 ? 512 : size);
    // A copy of exactly the read length, so that any read beyond it is caught.
    std::unique_ptr<unsigned char[]> report(new unsigned char[length > 0 ? length : 1]);
    std::memcpy(report.get(), data, static_cast<size_t>(length));
    link.dispatchReport(report.get(), length);
    link.drainReport(report.get(), length);
    return 0;
}
