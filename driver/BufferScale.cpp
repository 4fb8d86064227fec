/*
 * Converts buffer depths in microseconds to slider positions in units of the scale's step and
 * back, and formats depths as samples and as milliseconds.
 */
#include "BufferScale.h"

#include <algorithm>
#include <climits>

#include "wire/ZivuUsbRecords.h"

namespace {

// Slider positions are ints; a driver range beyond that is held at the end of the scale.
int ToSliderInt(std::uint32_t value) {
    return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX));
}

}  // namespace

std::optional<SliderSetup> ComputeSliderSetup(const BufferScale& scale, std::uint32_t currentUs) {
    if (scale.step == 0) return std::nullopt;
    SliderSetup setup{};
    // On kAudioBufferScale the slider runs from 1 to 80 with ticks every max(1, 79/40) = 1; a
    // current depth of 2500 us reads as position 2.
    setup.minimum = ToSliderInt(scale.minimum / scale.step);
    setup.maximum = std::max(setup.minimum, ToSliderInt(scale.maximum / scale.step));
    // A maximum below the minimum would wrap the unsigned span; such a range has no ticks
    // to space out.
    const std::uint32_t span =
        scale.maximum >= scale.minimum ? (scale.maximum - scale.minimum) / scale.step : 0;
    setup.tickFrequency = std::max(1, ToSliderInt(span / 40));
    setup.singleStep = 1;
    setup.position = std::clamp(ToSliderInt(currentUs / scale.step), setup.minimum, setup.maximum);
    return setup;
}

BufferScale StreamBufferScale(const _STREAM_BUFFER_INFO& info) {
    return {info.StepUs, info.MinimumUs, info.MaximumUs};
}

std::uint32_t DepthFromPosition(int position, std::uint32_t step) {
    return static_cast<std::uint32_t>(std::max(position, 0)) * step;
}

std::optional<std::uint32_t> DepthOnScale(const BufferScale& scale, std::uint32_t depthUs) {
    // Going through the slider setup rounds the depth down to a step and clamps it, as the slider
    // would.
    const std::optional<SliderSetup> setup = ComputeSliderSetup(scale, depthUs);
    if (!setup) return std::nullopt;
    return DepthFromPosition(setup->position, scale.step);
}

std::uint32_t DepthToSamples(std::uint32_t depthUs, std::uint32_t granularity,
                             std::uint32_t rateHz) {
    std::uint64_t samples = std::uint64_t{depthUs} * rateHz / 1000000u;
    // For example, 2000 us at 48000 Hz is 96 samples, rounded up to 128 with granularity 64.
    if (granularity != 0) samples = (samples + granularity - 1) / granularity * granularity;
    return static_cast<std::uint32_t>(samples);
}

std::string DepthMillisecondsText(std::uint32_t depthUs) {
    // Adding 1000 pads the remainder to three digits: 1250 us gives "250", trimmed to "25", so
    // "1.25"; 2000 us keeps one "0" and gives "2.0".
    std::string fraction = std::to_string(depthUs % 1000 + 1000).substr(1);  // three digits
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    return std::to_string(depthUs / 1000) + "." + fraction;
}
