/*
 * Turns the kernel's stream0 text into a StreamInfo. ParseStream0 walks the text line by line: a
 * first line that is not a header becomes the card name, a "Playback:" or "Capture:" header picks
 * the direction that later keyed lines fill, and lines before any header or with unknown keys are
 * skipped. ReadStream0 reads the file under a size cap and puts the path in front of any parse
 * error. OfferedRates and StepUs then merge the two directions, showing a continuous range as the
 * common rates inside it.
 */
#include "driverd/alsa/ProcStream.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>

namespace driverd {
namespace {

// A card lists a handful of rates; anything longer is not a stream0 text.
constexpr std::size_t kMaxRates = 256;
// Reading one byte more than this cap is how an oversized file is told apart from one that fits
// exactly.
constexpr std::size_t kMaxFileSize = 1 << 20;
// The common rates a continuous range is offered as.
constexpr unsigned kCommonRates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// substr clamps to the text's length, so a text shorter than the prefix just compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A decimal number at the front of `text` (after blanks); the rest is left in `text`.
bool TakeNumber(std::string_view* text, unsigned* value) {
    *text = Trim(*text);
    const char* begin = text->data();
    // from_chars takes no sign and reports out of range above UINT_MAX, so "-5" or "99999999999"
    // fail here instead of wrapping.
    const auto [end, error] = std::from_chars(begin, begin + text->size(), *value);
    if (error != std::errc() || end == begin) return false;
    text->remove_prefix(static_cast<std::size_t>(end - begin));
    return true;
}

// A continuous line reads as "low - high", and any words after high are ignored: "8000 - 96000
// (continuous)" gives 8000..96000. Every other line is a comma list of discrete rates.
bool ParseRates(std::string_view text, StreamDirection* direction) {
    if (text.find("continuous") != std::string_view::npos) {
        unsigned low = 0, high = 0;
        std::string_view rest = text;
        if (!TakeNumber(&rest, &low)) return false;
        rest = Trim(rest);
        if (!StartsWith(rest, "-")) return false;
        rest.remove_prefix(1);
        if (!TakeNumber(&rest, &high) || low == 0 || low > high) return false;
        // high >= low >= 1, so continuousMax == 0 still means no range yet; later ranges widen it:
        // 44100-96000, then 8000-48000, gives 8000-96000.
        if (direction->continuousMax == 0) {
            direction->continuousMin = low;
            direction->continuousMax = high;
        } else {
            direction->continuousMin = std::min(direction->continuousMin, low);
            direction->continuousMax = std::max(direction->continuousMax, high);
        }
        return true;
    }
    std::string_view rest = text;
    for (;;) {
        unsigned rate = 0;
        if (!TakeNumber(&rest, &rate) || rate == 0) return false;
        // rates stays ascending and unique through sorted insertion, which the binary_search in
        // Offers relies on. A repeated 48000 is skipped and does not count toward kMaxRates.
        if (!std::binary_search(direction->rates.begin(), direction->rates.end(), rate)) {
            if (direction->rates.size() >= kMaxRates) return false;
            direction->rates.insert(
                std::upper_bound(direction->rates.begin(), direction->rates.end(), rate), rate);
        }
        rest = Trim(rest);
        if (rest.empty()) return true;
        // A trailing comma ("44100,") leaves nothing to read after it, so TakeNumber fails and the
        // line is refused.
        if (rest.front() != ',') return false;
        rest.remove_prefix(1);
    }
}

std::set<unsigned> RatesOf(const StreamDirection& direction) {
    std::set<unsigned> rates(direction.rates.begin(), direction.rates.end());
    if (direction.continuousMax != 0)
        for (unsigned rate : kCommonRates)
            if (rate >= direction.continuousMin && rate <= direction.continuousMax)
                rates.insert(rate);
    return rates;
}

}  // namespace

bool StreamDirection::Offers(unsigned rate) const {
    return std::binary_search(rates.begin(), rates.end(), rate) ||
           (continuousMax != 0 && rate >= continuousMin && rate <= continuousMax);
}

std::vector<unsigned> StreamInfo::OfferedRates() const {
    std::set<unsigned> rates;
    if (playback.present && capture.present) {
        const std::set<unsigned> out = RatesOf(playback), in = RatesOf(capture);
        // Playback 44100,48000 with capture continuous 8000-96000 (44100,48000,88200,96000 after
        // expansion) intersect to 44100,48000. A continuous rate that is not a common rate, such
        // as 32000, is never offered.
        std::set_intersection(out.begin(), out.end(), in.begin(), in.end(),
                              std::inserter(rates, rates.begin()));
    } else if (playback.present) {
        rates = RatesOf(playback);
    } else if (capture.present) {
        rates = RatesOf(capture);
    }
    return {rates.begin(), rates.end()};
}

unsigned StreamInfo::StepUs() const {
    const unsigned out = playback.packetIntervalUs, in = capture.packetIntervalUs;
    // A direction that does not state its interval is ignored: 0 and 1000 gives 1000, while 125
    // and 1000 gives the finer 125.
    if (out == 0 || in == 0) return std::max(out, in);
    return std::min(out, in);
}

std::optional<StreamInfo> ParseStream0(std::string_view text, std::string* error) {
    StreamInfo info;
    StreamDirection* current = nullptr;
    bool first = true;
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // When no newline is left, the last line is the rest of the text, and the loop ends with
        // the text empty.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view line = Trim(raw);
        if (line.empty()) continue;
        if (line == "Playback:" || line == "Capture:") {
            current = line == "Playback:" ? &info.playback : &info.capture;
            // A second header for the same direction is refused rather than merged.
            if (current->present) return fail("stream0 lists " + std::string(line) + " twice");
            current->present = true;
            first = false;
            continue;
        }
        if (first) {
            info.name = std::string(line);
            first = false;
            continue;
        }
        if (!current) continue;
        std::string_view value;
        unsigned number = 0;
        if (StartsWith(line, "Status:")) {
            // Each substr offset is the length of its key's prefix, e.g. 7 for "Status:".
            value = Trim(line.substr(7));
            current->running = value == "Running";
        } else if (StartsWith(line, "Momentary freq =")) {
            value = line.substr(16);
            if (!TakeNumber(&value, &number))
                return fail("bad line in stream0: " + std::string(line));
            current->momentaryRate = number;
        } else if (StartsWith(line, "Channels:")) {
            value = line.substr(9);
            if (!TakeNumber(&value, &number))
                return fail("bad line in stream0: " + std::string(line));
            // Several alternate settings each list channels; the largest count is kept.
            current->channels = std::max(current->channels, number);
        } else if (StartsWith(line, "Rates:")) {
            if (!ParseRates(line.substr(6), current))
                return fail("bad line in stream0: " + std::string(line));
        } else if (StartsWith(line, "Data packet interval:")) {
            value = line.substr(21);
            if (!TakeNumber(&value, &number) || number == 0)
                return fail("bad line in stream0: " + std::string(line));
            if (current->packetIntervalUs == 0 || number < current->packetIntervalUs)
                current->packetIntervalUs = number;
        }
    }
    if (!info.playback.present && !info.capture.present)
        return fail("stream0 lists neither playback nor capture");
    return info;
}

std::optional<StreamInfo> ReadStream0(const std::string& procRoot, int card, std::string* error) {
    const std::string path = procRoot + "/asound/card" + std::to_string(card) + "/stream0";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    // Reading into a preset buffer of cap + 1 bytes and shrinking it to gcount bounds memory
    // however large the file claims to be.
    std::string text(kMaxFileSize + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxFileSize) {
        if (error) *error = path + " is too large";
        return std::nullopt;
    }
    std::optional<StreamInfo> info = ParseStream0(text, error);
    if (!info && error) *error = path + ": " + *error;
    return info;
}

}  // namespace driverd
