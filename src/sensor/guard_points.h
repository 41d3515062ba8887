#pragma once
// Calibration points as the sensor's "GetCPs!" reply and "SetCPs!" command carry them, and the
// comparison of a programmed curve with the one read back. Plain values, no window: the window
// and solvanti-cli share these.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvanti::guard {

struct CurvePointText {
    std::string counts;
    std::string water;
    bool operator==(const CurvePointText&) const = default;
};
using CurveTexts = std::vector<CurvePointText>;

constexpr std::size_t kMaxCurvePoints = 15;

// "c1,w1,...,cn,wn" as the reply to "GetCPs!" is read into the table (parse_cps_reply): every
// comma separates, pairs from the start, a last value without partner dropped, nothing after
// the fifteenth pair, each value kept to 19 characters.
CurveTexts parse_cps_list(std::string_view list);
// The same list from points ("" for none).
std::string cps_list(const CurveTexts& points);

// One point where the read-back differs from what was programmed; a point only one side has
// leaves the other empty.
struct PointDifference {
    int point = 0;  // from 1
    std::optional<CurvePointText> programmed;
    std::optional<CurvePointText> stored;
};
// Point by point, as numbers (counts as "%d", water content as "%f" read them, read_counts and
// read_water): "0012" and "12", "20.5" and "20.50" are the same point.
std::vector<PointDifference> compare_curves(const CurveTexts& programmed, const CurveTexts& stored);
// "point 4: programmed 9000 / 71.25, the sensor holds 9000 / 72.25"
std::string describe(const PointDifference& difference);

}  // namespace solvanti::guard
