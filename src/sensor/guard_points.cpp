#include "sensor/guard_points.h"

#include <algorithm>

#include "sensor/calibration_points.h"

namespace solvanti::guard {

CurveTexts parse_cps_list(std::string_view list) {
    std::vector<std::string_view> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) {
            values.push_back(list.substr(start));
            break;
        }
        values.push_back(list.substr(start, comma - start));
        start = comma + 1;
        if (values.size() >= 2 * kMaxCurvePoints) break;
    }
    CurveTexts points;
    for (std::size_t i = 0; i + 1 < values.size() && points.size() < kMaxCurvePoints; i += 2) {
        points.push_back({std::string(values[i]), std::string(values[i + 1])});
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

std::vector<PointDifference> compare_curves(const CurveTexts& programmed, const CurveTexts& stored) {
    std::vector<PointDifference> differences;
    const std::size_t n = std::max(programmed.size(), stored.size());
    for (std::size_t i = 0; i < n; ++i) {
        PointDifference d;
        d.point = static_cast<int>(i) + 1;
        if (i < programmed.size()) d.programmed = programmed[i];
        if (i < stored.size()) d.stored = stored[i];
        if (d.programmed && d.stored &&
            calibration::read_counts(d.programmed->counts) == calibration::read_counts(d.stored->counts) &&
            calibration::read_water(d.programmed->water) == calibration::read_water(d.stored->water)) {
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
