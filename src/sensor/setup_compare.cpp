/*
 * Compares two sets of sensor values field by field and lists where they differ. compare_setup
 * walks the fields in kSetupFields order, skips those not wanted and uses same_field to drop the
 * equal ones. The three identity values are reached through one member pointer lookup, while the
 * curve has a type of its own and takes a separate branch at each step.
 */
#include "sensor/setup_compare.h"

namespace solvanti::guard {

namespace {

// Gives the member that holds a field's text, so callers need no switch of their own. The curve
// has no such member and yields nullptr, so callers must rule it out before using the result.
std::optional<std::string> SensorValues::*text_member(SetupField field) {
    switch (field) {
        case SetupField::kIdn:
            return &SensorValues::idn;
        case SetupField::kZetaAddress:
            return &SensorValues::zeta_address;
        case SetupField::kFamilyId:
            return &SensorValues::family_id;
        case SetupField::kCurve:
            break;
    }
    return nullptr;
}

}  // namespace

const char* field_key(SetupField field) {
    switch (field) {
        case SetupField::kIdn:
            return "idn";
        case SetupField::kZetaAddress:
            return "zeta_address";
        case SetupField::kFamilyId:
            return "family_id";
        case SetupField::kCurve:
            break;
    }
    return "curve";
}

const char* field_label(SetupField field) {
    switch (field) {
        case SetupField::kIdn:
            return "IDN";
        case SetupField::kZetaAddress:
            return "Zeta address";
        case SetupField::kFamilyId:
            return "Family-ID";
        case SetupField::kCurve:
            break;
    }
    return "Curve";
}

SetupField field_of_kind(BackupKind kind) {
    switch (kind) {
        case BackupKind::kIdn:
            return SetupField::kIdn;
        case BackupKind::kZetaAddress:
            return SetupField::kZetaAddress;
        case BackupKind::kFamilyId:
            return SetupField::kFamilyId;
        default:
            break;
    }
    return SetupField::kCurve;
}

bool has_field(const SensorValues& values, SetupField field) {
    if (field == SetupField::kCurve) return values.curve.has_value();
    return (values.*text_member(field)).has_value();
}

bool same_field(SetupField field, const SensorValues& a, const SensorValues& b) {
    // The dereferences below rely on both sides holding the field.
    if (!has_field(a, field) || !has_field(b, field)) return false;
    switch (field) {
        case SetupField::kIdn:
            return *a.idn == *b.idn;
        case SetupField::kZetaAddress:
        case SetupField::kFamilyId: {
            // The sensor may send more digits than a profile holds; 8 covers either side.
            const auto x = hex_value(*(a.*text_member(field)), 8);
            const auto y = hex_value(*(b.*text_member(field)), 8);
            // A text that hex_value cannot turn into a number makes the fields differ, even when
            // both texts are identical.
            return x && y && *x == *y;
        }
        case SetupField::kCurve:
            break;
    }
    return compare_curves(*b.curve, *a.curve).empty();
}

std::vector<FieldDifference> compare_setup(const SensorValues& sensor, const SensorValues& wanted,
                                           bool with_address) {
    std::vector<FieldDifference> differences;
    for (SetupField field : kSetupFields) {
        if (!has_field(wanted, field)) continue;
        if (field == SetupField::kZetaAddress && !with_address) continue;
        // A wanted field the sensor lacks is not equal either, so it goes on to be reported, with
        // the sensor's side empty for an identity value.
        if (same_field(field, sensor, wanted)) continue;
        if (field != SetupField::kCurve) {
            FieldDifference d;
            d.field = field;
            d.sensor = sensor.*text_member(field);
            d.wanted = wanted.*text_member(field);
            differences.push_back(d);
            continue;
        }
        // The wanted curve goes first, so p.programmed is the wanted point and p.stored the
        // sensor's. A sensor without a curve is compared as a default CurveTexts, since
        // dereferencing its empty optional would be undefined.
        for (const PointDifference& p :
             compare_curves(*wanted.curve, sensor.curve.value_or(CurveTexts{}))) {
            FieldDifference d;
            d.field = field;
            d.point = p.point;
            d.sensor_point = p.stored;
            d.wanted_point = p.programmed;
            differences.push_back(d);
        }
    }
    return differences;
}

}  // namespace solvanti::guard
