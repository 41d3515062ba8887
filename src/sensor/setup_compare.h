#pragma once
// A sensor's setup (IDN, Zeta address, family id, curve) against the one a profile or a backup
// holds, value by value: what verify reports, and what applying leaves alone because the sensor
// holds it already. Plain values, no link.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sensor/guard_records.h"

namespace solvanti::guard {

// The values a setup is made of, in the order they are programmed.
enum class SetupField { kIdn, kZetaAddress, kFamilyId, kCurve };
constexpr std::array<SetupField, 4> kSetupFields{SetupField::kIdn, SetupField::kZetaAddress,
                                                 SetupField::kFamilyId, SetupField::kCurve};
// "idn", "zeta_address", "family_id", "curve": the keys of the command line's records.
const char* field_key(SetupField field);
// "IDN", "Zeta address", "Family-ID", "Curve": as the window and the messages name them.
const char* field_label(SetupField field);
// The value a backup of `kind` holds (the curve for a profile's, which holds them all).
SetupField field_of_kind(BackupKind kind);
// Whether `values` holds the field.
bool has_field(const SensorValues& values, SetupField field);

// The same value on both sides: the IDN as the same text, address and family id as the same
// number (the sensor's "00A3C1" and a profile's "A3C1"), the curve point by point as numbers.
// False when either side lacks it.
bool same_field(SetupField field, const SensorValues& a, const SensorValues& b);

// One difference: an identity value's texts, or one point of the curve (a point only one side
// has leaves the other empty).
struct FieldDifference {
    SetupField field = SetupField::kIdn;
    std::optional<std::string> sensor;  // identity values: the sensor's text
    std::optional<std::string> wanted;  // and the profile's
    int point = 0;                      // the curve: from 1
    std::optional<CurvePointText> sensor_point;
    std::optional<CurvePointText> wanted_point;
};
// Every field `wanted` holds, compared with the sensor's; the Zeta address only when
// `with_address`. The curve's differences come one per point.
std::vector<FieldDifference> compare_setup(const SensorValues& sensor, const SensorValues& wanted,
                                           bool with_address);

}  // namespace solvanti::guard
