/*
 * Request handlers for the stream, ASIO and WDM buffer settings and for the dropout count. Each
 * reads a fixed record from `in`, checks it against SimState, then stores or writes values.
 * Setters refuse records whose fixed parts differ from what the getters hand out. They succeed
 * without an event when the value is unchanged and return kEventConfigurationChanged otherwise.
 * The ASIO and WDM requests share one pair of helpers that differ only in which SimAudioBuffer
 * they touch.
 */
#include "simdriver/core/BufferHandlers.h"

#include <cerrno>
#include <cstring>

#include "simdriver/core/HandlerKit.h"
#include "wire/ZivuUsbRecords.h"

namespace simdriver::handlers {
namespace {

// The record is zero-initialised, so any field not set here goes out as zero bytes.
void FillAudioBuffer(const SimAudioBuffer& b, std::uint8_t* out) {
    _AUDIO_BUFFER_INFO info{};
    info.CurrentUs = b.currentUs;
    std::memcpy(info.Reserved1, b.reserved1.data(), 4);
    info.SampleGranularity = b.sampleGranularity;
    std::memcpy(info.Reserved2, b.reserved2.data(), 4);
    Write(out, info);
}

// The reserved bytes and the granularity must come back exactly as FillAudioBuffer wrote them.
// Only CurrentUs may change, and it must lie within the fixed bounds, both ends included.
RequestOutcome SetAudioBuffer(SimAudioBuffer& b, const std::uint8_t* in) {
    auto info = Read<_AUDIO_BUFFER_INFO>(in);
    if (std::memcmp(info.Reserved1, b.reserved1.data(), 4) != 0 ||
        std::memcmp(info.Reserved2, b.reserved2.data(), 4) != 0 ||
        info.SampleGranularity != b.sampleGranularity)
        return Refuse(EINVAL);
    if (info.CurrentUs < kAudioBufferMinimumUs || info.CurrentUs > kAudioBufferMaximumUs)
        return Refuse(EINVAL);
    if (info.CurrentUs == b.currentUs) return Ok();
    b.currentUs = info.CurrentUs;
    return Ok(kEventConfigurationChanged);
}

}  // namespace

// Both buffer-change step requests map here; they succeed without touching the state or the
// output.
RequestOutcome BufferChangeStep(SimState&, const std::uint8_t*, std::uint8_t*) { return Ok(); }

RequestOutcome GetStreamBuffer(SimState& s, const std::uint8_t*, std::uint8_t* out) {
    const SimStreamBuffer& b = s.streamBuffer;
    Write(out, _STREAM_BUFFER_INFO{b.minimumUs, b.maximumUs, b.stepUs, b.currentUs});
    return Ok();
}

// The range and step are the driver's; a record that changes them is not one it gave out.
RequestOutcome SetStreamBuffer(SimState& s, const std::uint8_t* in, std::uint8_t*) {
    auto info = Read<_STREAM_BUFFER_INFO>(in);
    SimStreamBuffer& b = s.streamBuffer;
    if (info.MinimumUs != b.minimumUs || info.MaximumUs != b.maximumUs || info.StepUs != b.stepUs)
        return Refuse(EINVAL);
    // A stepUs of zero is refused before the modulo, which would otherwise divide by zero. With
    // minimum 1000, maximum 8000 and step 500, the value 3000 is stored. The value 2750 is refused
    // because it leaves a remainder of 250, and 8500 is refused as out of range.
    if (info.CurrentUs < b.minimumUs || info.CurrentUs > b.maximumUs || b.stepUs == 0 ||
        info.CurrentUs % b.stepUs != 0)
        return Refuse(EINVAL);
    if (info.CurrentUs == b.currentUs) return Ok();
    b.currentUs = info.CurrentUs;
    return Ok(kEventConfigurationChanged);
}

RequestOutcome GetAsioBuffer(SimState& s, const std::uint8_t*, std::uint8_t* out) {
    FillAudioBuffer(s.asioBuffer, out);
    return Ok();
}

RequestOutcome SetAsioBuffer(SimState& s, const std::uint8_t* in, std::uint8_t*) {
    return SetAudioBuffer(s.asioBuffer, in);
}

RequestOutcome GetWdmBuffer(SimState& s, const std::uint8_t*, std::uint8_t* out) {
    FillAudioBuffer(s.wdmBuffer, out);
    return Ok();
}

RequestOutcome SetWdmBuffer(SimState& s, const std::uint8_t* in, std::uint8_t*) {
    return SetAudioBuffer(s.wdmBuffer, in);
}

RequestOutcome GetStreamStatistics(SimState& s, const std::uint8_t*, std::uint8_t* out) {
    // Only the dropout count is filled; the record's other fields stay zero.
    _STREAM_STATISTICS statistics{};
    statistics.DropOutCount = s.dropouts;
    Write(out, statistics);
    return Ok();
}

}  // namespace simdriver::handlers
