/*
 * Makes sensor readings from nominal values plus seeded noise, and converts calibration curves
 * between text and stored points. Sample() puts the noise on the raw counts and derives water
 * content from those noisy counts through the curve, so the two values of a reading agree. Curves
 * in text form, the built-in default included, come in through ParseCurve(). Each noise draw moves
 * the random state on, so the order of draws is part of a replayable run.
 */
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

// A decimal number with at most one point, not negative ("20.5", "0", "+1.25", ".5"), in
// hundredths rounded half up; nothing above 655.35 (what the sensor's 16 bits hold).
bool ParseWaterCenti(std::string_view s, std::uint32_t& out) {
    if (s.empty() || s.size() > SensorModel::kMaxCurveValueChars) return false;
    if (s.front() == '+') s.remove_prefix(1);
    const std::size_t point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view frac =
        point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
    if (whole.empty() && frac.empty()) return false;
    if ((!whole.empty() && !IsDigits(whole)) || (!frac.empty() && !IsDigits(frac))) return false;
    std::uint64_t value = 0;
    for (char c : whole) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked at each digit, so a long number cannot overflow while leading zeros still pass.
        // 655 itself goes on, because the fraction decides.
        if (value > 655) return false;
    }
    std::uint64_t centi = value * 100;
    if (frac.size() >= 1) centi += static_cast<std::uint64_t>(frac[0] - '0') * 10;
    if (frac.size() >= 2) centi += static_cast<std::uint64_t>(frac[1] - '0');
    // The third decimal settles the rounding and later ones are ignored: "1.999" gives 100 + 90 +
    // 9 + 1 = 200, and "655.355" becomes 65536 and is refused.
    if (frac.size() >= 3 && frac[2] >= '5') centi += 1;
    if (centi > 65535) return false;
    out = static_cast<std::uint32_t>(centi);
    return true;
}

}  // namespace

// Xorshift cannot leave state 0, so seed 0 is replaced and runs exactly like seed 1.
SensorModel::SensorModel(std::uint32_t seed) : curve(DefaultCurve()), rng_(seed ? seed : 1) {}

std::vector<CurvePoint> SensorModel::DefaultCurve() {
    std::vector<CurvePoint> points;
    // The result is not checked: an edited list must stay within ParseCurve()'s rules (these 15
    // pairs are the maximum), or the curve is empty and water content reads 0.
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
    // Signed, because a nominal of 1 with noise -3 gives -2, which unsigned arithmetic would wrap
    // to a huge count.
    const std::int64_t counts = static_cast<std::int64_t>(counts_nominal) + (noisy ? Noise(3) : 0);
    r.counts = static_cast<std::uint32_t>(std::max<std::int64_t>(0, counts));
    // On the default curve 812 counts lie between 500 and 1000: 4.1 + 312 * 4.1 / 500 = 6.6584
    // percent, stored as 666.
    r.water_centi = static_cast<std::int32_t>(std::lround(WaterContentFor(r.counts) * 100.0));
    r.temperature_centi = temperature_centi_nominal + (noisy ? Noise(5) : 0);
    r.supply_centi = supply_centi_nominal + (noisy ? Noise(3) : 0);
    return r;
}

double SensorModel::WaterContentFor(double counts) const {
    if (curve.empty()) return 0.0;
    if (curve.size() == 1) return curve.front().water_centi / 100.0;
    // Find the segment that holds `counts`; outside the curve the end segment is extended.
    std::size_t i = 1;
    while (i + 1 < curve.size() && counts > static_cast<double>(curve[i].counts)) ++i;
    const CurvePoint& a = curve[i - 1];
    const CurvePoint& b = curve[i];
    const double ac = a.counts, bc = b.counts;
    const double aw = a.water_centi / 100.0, bw = b.water_centi / 100.0;
    double water = aw;
    // Neighbouring points may share a count. Such a segment is reached only at an end of the
    // curve, and then the first point's water content stands instead of a division by zero.
    if (bc != ac) water = aw + (counts - ac) * (bw - aw) / (bc - ac);
    return std::max(0.0, water);
}

std::string SensorModel::CurveText() const {
    std::string text;
    for (const CurvePoint& p : curve) {
        if (!text.empty()) text += ',';
        text += p.CountsText();
        text += ',';
        text += p.WaterText();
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
        // Only digits get this far, so from_chars reads the whole text and its end needs no check.
        if (ec != std::errc{} || counts > 65535) return false;
        if (!points.empty() && counts < points.back().counts) return false;
        if (!ParseWaterCenti(values[i + 1], p.water_centi)) return false;
        p.counts = static_cast<std::uint16_t>(counts);
        points.push_back(p);
    }
    out = std::move(points);
    return true;
}

std::string FormatCenti(std::int32_t centi) {
    char buf[32];
    const std::int64_t v = centi;
    const std::int64_t mag = v < 0 ? -v : v;
    // The sign is printed apart, since -50 / 100 is 0 and would lose it.
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", v < 0 ? "-" : "",
                  static_cast<long long>(mag / 100), static_cast<long long>(mag % 100));
    return buf;
}

std::string CurvePoint::CountsText() const {
    return std::to_string(counts);
}

std::string CurvePoint::WaterText() const {
    char buf[16];
    // The last digit is dropped only when it is 0: 2050 prints as "20.5", 705 as "7.05".
    if (water_centi % 10 == 0) {
        std::snprintf(buf, sizeof buf, "%u.%u", water_centi / 100, water_centi / 10 % 10);
    } else {
        std::snprintf(buf, sizeof buf, "%u.%02u", water_centi / 100, water_centi % 100);
    }
    return buf;
}

}  // namespace solvanti::sim
