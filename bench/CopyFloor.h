#pragma once

// The floor of the capture benches: one memcpy of a whole 921,600-byte capture.

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace bench {

inline void copyCaptureOnce(benchmark::State& state)
{
    std::vector<unsigned char> from(ModuleProtocol::kCaptureBytes, 0x5A);
    std::vector<unsigned char> to(ModuleProtocol::kCaptureBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ModuleProtocol::kCaptureBytes);
}

} // namespace bench
