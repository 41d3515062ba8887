#include "sensor_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace solvanti::sim {
namespace {

bool IsDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number with an optional sign and at most one point: "20.5", "0", "-1.25", ".5".
bool ParseDecimal(std::string_view s, double& out) {
    if (s.empty() || s.size() > SensorModel::kMaxCurveValueChars) return false;
    std::string_view body = s;
    if (body.front() == '-' || body.front() == '+') body.remove_prefix(1);
    const std::size_t point = body.find('.');
    std::string_view whole = body.substr(0, point);
    std::string_view frac =
        point == std::string_view::npos ? std::string_view{} : body.substr(point + 1);
    if (whole.empty() && frac.empty()) return false;
    if (!whole.empty() && !IsDigits(whole)) return false;
    if (point != std::string_view::npos && !frac.empty() && !IsDigits(frac)) return false;
    if (point != std::string_view::npos && whole.empty() && frac.empty()) return false;
    std::string copy(s.front() == '+' ? s.substr(1) : s);
    out = std::strtod(copy.c_str(), nullptr);
    return std::isfinite(out);
}

}  // namespace

SensorModel::SensorModel(std::uint32_t seed) : curve(DefaultCurve()), rng_(seed ? seed : 1) {}

std::vector<CurvePoint> SensorModel::DefaultCurve() {
    std::vector<CurvePoint> points;
    ParseCurve(
        "0,0.0,500,4.1,1000,8.2,1500,12.3,2000,16.4,2500,20.5,3000,25.0,3500,29.6,4000,34.2,"
        "4500,39.0,5200,48.0,6000,55.5,7000,61.0,8500,66.5,10000,70.0",
        points);
    return points;
}

int SensorModel::Noise(int amplitude) {
    // xorshift32: deterministic per seed, so a test can replay a run.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<int>(rng_ % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude;
}

Reading SensorModel::Sample() {
    Reading r;
    const bool noisy = !steady;
    const std::int64_t counts = static_cast<std::int64_t>(counts_nominal) + (noisy ? Noise(3) : 0);
    r.counts = static_cast<std::uint32_t>(std::max<std::int64_t>(0, counts));
    r.water_centi = static_cast<std::int32_t>(std::lround(WaterContentFor(r.counts) * 100.0));
    r.temperature_centi = temperature_centi_nominal + (noisy ? Noise(5) : 0);
    r.supply_centi = supply_centi_nominal + (noisy ? Noise(3) : 0);
    return r;
}

double SensorModel::WaterContentFor(double counts) const {
    if (curve.empty()) return 0.0;
    if (curve.size() == 1) return std::max(0.0, curve.front().water);
    // Find the segment that holds `counts`; outside the curve the end segment is extended.
    std::size_t i = 1;
    while (i + 1 < curve.size() && counts > curve[i].counts) ++i;
    const CurvePoint& a = curve[i - 1];
    const CurvePoint& b = curve[i];
    double water = a.water;
    if (b.counts != a.counts)
        water = a.water + (counts - a.counts) * (b.water - a.water) / (b.counts - a.counts);
    return std::max(0.0, water);
}

std::string SensorModel::CurveText() const {
    std::string text;
    for (const CurvePoint& p : curve) {
        if (!text.empty()) text += ',';
        text += p.counts_text;
        text += ',';
        text += p.water_text;
    }
    return text;
}

bool SensorModel::ParseCurve(std::string_view list, std::vector<CurvePoint>& out) {
    std::vector<std::string_view> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        values.push_back(
            list.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
        if (values.size() > 2 * kMaxCurvePoints) return false;
    }
    if (values.size() % 2 != 0 || values.size() > 2 * kMaxCurvePoints) return false;
    std::vector<CurvePoint> points;
    for (std::size_t i = 0; i < values.size(); i += 2) {
        CurvePoint p;
        const std::string_view c = values[i];
        unsigned long counts = 0;
        if (!IsDigits(c) || c.size() > kMaxCurveValueChars) return false;
        auto [ptr, ec] = std::from_chars(c.data(), c.data() + c.size(), counts);
        if (ec != std::errc{} || counts > 65535) return false;
        if (!points.empty() && static_cast<double>(counts) < points.back().counts) return false;
        if (!ParseDecimal(values[i + 1], p.water)) return false;
        p.counts = static_cast<double>(counts);
        p.counts_text = std::string(c);
        p.water_text = std::string(values[i + 1]);
        points.push_back(std::move(p));
    }
    out = std::move(points);
    return true;
}

std::string FormatCenti(std::int32_t centi) {
    char buf[32];
    const std::int64_t v = centi;
    const std::int64_t mag = v < 0 ? -v : v;
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", v < 0 ? "-" : "",
                  static_cast<long long>(mag / 100), static_cast<long long>(mag % 100));
    return buf;
}

}  // namespace solvanti::sim
