// Fuzzes the texts that reach CalibrationTable from outside and from the keyboard: the
// "GetCPs!" reply split into pairs, and the row check of two typed texts. The first input byte
// chooses which; the rest is the text (for the row check: counts, a line feed, water content).
// Never a crash, and the promises of the headers hold: at most 15 pairs, values without commas
// and kept to 19 characters, each pair where the reply put it; a checked row holds at most 5
// characters per cell, no comma in the water content, and one of the two cell colours.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "line_schedule.h"
#include "sensor/calibration_commands.h"
#include "sensor/calibration_points.h"

namespace {

using namespace solvanti::calibration;

void fuzz_reply(std::string_view reply) {
    const auto pairs = parse_cps_reply(reply);
    fuzz::check(pairs.size() <= static_cast<std::size_t>(kCalibrationRows), "more than 15 pairs");
    // The reply's values, split here independently, give the pairs' places.
    std::size_t values = 1;
    for (char c : reply) values += c == ',';
    if (reply.empty()) values = 0;
    fuzz::check(pairs.size() <= values / 2, "a pair the reply does not hold");
    std::size_t start = 0;
    auto next_value = [&]() {
        const std::size_t end = reply.find(',', start);
        const std::string_view v = reply.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? reply.size() : end + 1;
        return v;
    };
    for (const auto& [counts, water] : pairs) {
        for (const std::string* value : {&counts, &water}) {
            const std::string_view original = next_value();
            fuzz::check(value->find(',') == std::string::npos, "a comma inside a value");
            fuzz::check(text_length(*value) <= kSensorValueChars, "a value over 19 characters");
            fuzz::check(original.substr(0, value->size()) == *value,
                        "a value is not the start of the reply's value in its place");
        }
    }
}

void fuzz_row(std::string_view input) {
    const std::size_t split = input.find('\n');
    const std::string_view counts = input.substr(0, split);
    const std::string_view water =
        split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);
    const RowCheckResult r = check_row(counts, water);
    for (int colour : {r.counts_colour, r.water_colour}) {
        fuzz::check(colour == kValidCell || colour == kInvalidCell, "a colour of its own");
    }
    // The range corrections write "0", "0.0" or "100.0", at most 5 characters as well.
    fuzz::check(text_length(r.counts) <= kTypedTextChars, "counts over 5 characters");
    fuzz::check(text_length(r.water) <= kTypedTextChars, "water content over 5 characters");
    fuzz::check(r.water.find(',') == std::string::npos, "a comma left in the water content");
    if (r.counts_colour == kValidCell) {
        for (char c : r.counts) fuzz::check(c >= '0' && c <= '9', "a valid count with a non-digit");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        fuzz_row(text);
    } else {
        fuzz_reply(text);
    }
    return 0;
}
