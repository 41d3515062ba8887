// The simulated sensor's state and readings: identity, addresses, the stored calibration curve
// and measured values that wander a little around their nominal values, as a real probe's do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace solvanti::sim {

struct CurvePoint {
    std::string counts_text;  // as received, so GetCPs! gives back exactly what SetCPs! stored
    std::string water_text;
    double counts = 0;
    double water = 0;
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
    // non-descending order, water contents decimal numbers with a point, each value at most 19
    // characters. Returns false (and leaves `out` unchanged) on anything else.
    static bool ParseCurve(std::string_view list, std::vector<CurvePoint>& out);

    static std::vector<CurvePoint> DefaultCurve();

  private:
    int Noise(int amplitude);  // uniform in [-amplitude, amplitude]
    std::uint32_t rng_;
};

// Hundredths as "%.2f" would print value/100 ("-0.50", "6.66").
std::string FormatCenti(std::int32_t centi);

}  // namespace solvanti::sim
