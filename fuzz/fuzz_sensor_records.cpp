// Fuzzes the backup and profile files: their writer against their reader, and the reader on
// whatever a file may hold. The first input byte chooses: bit 0 set, the rest is split at 0x1E
// into serial number, firmware version, IDN, Zeta address, family id and curve texts (any
// bytes), written as a backup and a profile and read back (every value comes back byte for
// byte, the files are UTF-8 and the byte-keeping JSON reader takes them); bit 0 clear, the rest
// is a file read as a backup, as a profile and as JSON (never a crash; whatever is taken
// writes back to a file that reads as the same values).
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "line_schedule.h"
#include "sensor/guard_records.h"
#include "sensor/json_bytes.h"

namespace {

using namespace solvanti::guard;
using solvanti::sensor::is_valid_utf8;
using solvanti::sensor::parse_json_keeping_bytes;

std::vector<std::string> pieces(std::string_view input) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = input.find('\x1E', start);
        out.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

void fuzz_writer(std::string_view input) {
    std::vector<std::string> p = pieces(input);
    p.resize(std::max<std::size_t>(p.size(), 6));
    SensorValues v;
    v.serial_number = p[0];
    v.firmware_version = p[1];
    v.idn = p[2];
    v.zeta_address = p[3];
    v.family_id = p[4];
    CurveTexts curve;
    for (std::size_t i = 5; i + 1 < p.size() && curve.size() < 15; i += 2) {
        curve.push_back({p[i], p[i + 1]});
    }
    v.curve = curve;

    Backup backup;
    backup.kind = BackupKind::kProfile;
    backup.time = p[0];
    backup.values = v;
    const std::string backup_text = backup_json(backup);
    fuzz::check(is_valid_utf8(backup_text), "a backup file that is not UTF-8");
    std::string error;
    const std::optional<Backup> read = parse_backup(backup_text, error);
    fuzz::check(read.has_value(), "a backup the tool wrote is refused");
    fuzz::check(read->values == v && read->time == backup.time, "a backup reads back otherwise");

    Profile profile;
    profile.time = p[0];
    profile.values = v;
    const std::string profile_text = profile_json(profile);
    fuzz::check(is_valid_utf8(profile_text), "a profile file that is not UTF-8");
    const auto j = parse_json_keeping_bytes(profile_text, error);
    fuzz::check(j.has_value(), "a profile the tool wrote is no JSON to its reader");
    fuzz::check((*j)["idn"].get<std::string>() == *v.idn, "a profile's IDN reads back otherwise");
    // A profile's checks may refuse the values; what they take is what was written.
    const std::optional<Profile> taken = parse_profile(profile_text, error);
    if (taken) fuzz::check(taken->values == v, "a profile reads back otherwise");
}

void fuzz_reader(std::string_view input) {
    std::string error;
    if (const std::optional<Backup> b = parse_backup(input, error)) {
        const std::optional<Backup> again = parse_backup(backup_json(*b), error);
        fuzz::check(again && again->values == b->values && again->kind == b->kind,
                    "a backup taken does not write back to itself");
    }
    if (const std::optional<Profile> p = parse_profile(input, error)) {
        const std::optional<Profile> again = parse_profile(profile_json(*p), error);
        fuzz::check(again && again->values == p->values,
                    "a profile taken does not write back to itself");
    }
    // Any JSON value, not only records: its strings may hold any bytes after reading.
    const auto j = parse_json_keeping_bytes(input, error);
    if (j) {
        const std::string written = solvanti::sensor::dump_json_keeping_bytes(*j);
        const auto again = parse_json_keeping_bytes(written, error);
        fuzz::check(again && *again == *j, "a JSON value does not write back to itself");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) != 0) {
        fuzz_writer(rest);
    } else {
        fuzz_reader(rest);
    }
    return 0;
}
