// The simulated sensor's state and readings: identity, addresses, the stored calibration curve
// and measured values that wander a little around their nominal values, as a real probe's do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace solvanti::sim {

// A control point as the sensor stores it: counts as a 16-bit number, water content in
// hundredths of a percent. It gives them back as numbers, not as the texts it was sent: counts
// in decimal without leading zeros, water content with one decimal, or two when the hundredths
// are not 0 ("0012" -> "12", "20.50" -> "20.5", "7" -> "7.0", "71.25" -> "71.25").
struct CurvePoint {
    std::uint16_t counts = 0;
    std::uint32_t water_centi = 0;
    std::string CountsText() const;
    std::string WaterText() const;
};

// One sample of the measured values, in the units the sensor reports. Water content,
// temperature and supply voltage are held in hundredths so that the framed text ("%.2f") and
// the Modbus register (scaled by 100) always say the same thing.
struct Reading {
    std::uint32_t counts = 0;
    std::int32_t water_centi = 0;        // percent x 100, never negative
    std::int32_t temperature_centi = 0;  // degrees Celsius x 100
    std::int32_t supply_centi = 0;       // volts x 100
};

class SensorModel {
  public:
    static constexpr std::size_t kMaxCurvePoints = 15;
    static constexpr std::size_t kMaxCurveValueChars = 19;

    explicit SensorModel(std::uint32_t seed = 1);

    std::string firmware = "V1.03";
    std::string serial_number = "SV23-000457";
    std::string idn = "Solvanti SMS-1";
    std::uint32_t family = 0x12;
    std::uint32_t zeta_address = 0x00A3C1;
    std::uint8_t modbus_slave = 1;
    std::vector<CurvePoint> curve;

    // Nominal values; with `steady` set every sample returns exactly these.
    bool steady = false;
    std::uint32_t counts_nominal = 812;
    std::int32_t temperature_centi_nominal = 2150;
    std::int32_t supply_centi_nominal = 1200;

    // Draws a new sample (noise unless steady); water content from the counts through the curve.
    Reading Sample();

    // Water content in percent for `counts`: piecewise linear through the stored curve, the end
    // segments extended, never below 0. 0 with no curve.
    double WaterContentFor(double counts) const;

    // "c1,w1,...,cn,wn" of the stored curve.
    std::string CurveText() const;

    // Parses "c1,w1,...,cn,wn": 1 to 15 pairs, counts unsigned integers up to 65535 in
    // non-descending order, water contents decimal numbers from 0 to 655.35 with a point (or
    // none), rounded to hundredths, each value at most 19 characters. Returns false (and leaves
    // `out` unchanged) on anything else.
    static bool ParseCurve(std::string_view list, std::vector<CurvePoint>& out);

    static std::vector<CurvePoint> DefaultCurve();

  private:
    int Noise(int amplitude);  // uniform in [-amplitude, amplitude]
    std::uint32_t rng_;
};

// Hundredths as "%.2f" would print value/100 ("-0.50", "6.66").
std::string FormatCenti(std::int32_t centi);

}  // namespace solvanti::sim
