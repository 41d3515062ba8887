/*
 * Converts a curve between the sensor's comma-separated list and a vector of text pairs, and finds
 * where two curves differ. Values stay texts throughout; they become numbers just for the
 * comparison, so the user is shown them as they were written.
 */
#include "sensor/guard_points.h"

#include <algorithm>

#include "sensor/calibration_commands.h"
#include "sensor/calibration_points.h"

namespace solvanti::guard {

CurveTexts parse_cps_list(std::string_view list) {
    CurveTexts points;
    for (auto& [counts, water] : calibration::parse_cps_reply(list)) {
        points.push_back({std::move(counts), std::move(water)});
    }
    return points;
}

std::string cps_list(const CurveTexts& points) {
    std::string list;
    for (const CurvePointText& p : points) {
        if (!list.empty()) list += ',';
        list += p.counts;
        list += ',';
        list += p.water;
    }
    return list;
}

std::vector<PointDifference> compare_curves(const CurveTexts& programmed,
                                            const CurveTexts& stored) {
    std::vector<PointDifference> differences;
    const std::size_t n = std::max(programmed.size(), stored.size());
    // Points are paired by position, not by counts. With 0/0, 100/10, 200/20 programmed and 0/0,
    // 200/20 stored, point 2 differs and point 3 has no stored partner: two differences from one
    // lost point.
    for (std::size_t i = 0; i < n; ++i) {
        PointDifference d;
        d.point = static_cast<int>(i) + 1;
        if (i < programmed.size()) d.programmed = programmed[i];
        if (i < stored.size()) d.stored = stored[i];
        if (d.programmed && d.stored &&
            calibration::read_counts(d.programmed->counts) ==
                calibration::read_counts(d.stored->counts) &&
            calibration::read_water(d.programmed->water) ==
                calibration::read_water(d.stored->water)) {
            continue;
        }
        differences.push_back(std::move(d));
    }
    return differences;
}

std::string describe(const PointDifference& d) {
    const auto text = [](const std::optional<CurvePointText>& p) {
        return p ? p->counts + " / " + p->water : std::string("no point");
    };
    return "point " + std::to_string(d.point) + ": programmed " + text(d.programmed) +
           ", the sensor holds " + text(d.stored);
}

}  // namespace solvanti::guard
