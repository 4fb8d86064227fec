// The stream0 parser with arbitrary text. What it accepts must hold together: each
// direction's rates ascending and unique, every offered rate offered by each direction
// present, the step one of the packet intervals read.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "driverd/alsa/ProcStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto info = driverd::ParseStream0(text, &error);
    if (!info) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (!info->playback.present && !info->capture.present) std::abort();
    for (const driverd::StreamDirection* direction : {&info->playback, &info->capture}) {
        const auto& rates = direction->rates;
        if (std::adjacent_find(rates.begin(), rates.end(),
                               [](unsigned a, unsigned b) { return a >= b; }) != rates.end())
            std::abort();
        if (direction->continuousMin > direction->continuousMax) std::abort();
    }
    for (unsigned rate : info->OfferedRates())
        for (const driverd::StreamDirection* direction : {&info->playback, &info->capture})
            if (direction->present && !direction->Offers(rate)) std::abort();
    const unsigned step = info->StepUs();
    if (step != 0 && step != info->playback.packetIntervalUs &&
        step != info->capture.packetIntervalUs)
        std::abort();
    return 0;
}
