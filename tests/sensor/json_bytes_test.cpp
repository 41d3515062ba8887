// A sensor's bytes in JSON: every byte value in the serial number, IDN and firmware version of
// backups, profiles and log lines reads back as it came; the escape's exact form; and
// files that say a value twice or go on after their end are refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sensor/guard_records.h"
#include "sensor/json_bytes.h"
#include "sensor/reading_record.h"

namespace {

using namespace solvanti::guard;
using solvanti::sensor::dump_json_keeping_bytes;
using solvanti::sensor::is_valid_utf8;
using solvanti::sensor::parse_json_keeping_bytes;

// A text that holds the byte in the middle, and twice at its end (an erased memory's 0xFF 0xFF).
std::string with_byte(int byte) {
    const char b = static_cast<char>(byte);
    return std::string("SV") + b + "23" + b + b;
}

SensorValues values_with(int byte) {
    SensorValues v;
    v.serial_number = with_byte(byte);
    v.firmware_version = "V" + with_byte(byte);
    v.idn = "Plot " + with_byte(byte);
    v.zeta_address = "00A3C1";
    v.family_id = "12";
    v.curve = CurveTexts{{"100", "0.0"}, {"2500", "20.5"}};
    return v;
}

TEST(SensorBytes, EveryByteValueReadsBackFromBackupsProfilesAndLogLines) {
    for (int byte = 0; byte <= 0xFF; ++byte) {
        SCOPED_TRACE("byte " + std::to_string(byte));
        const SensorValues v = values_with(byte);

        Backup backup;
        backup.kind = BackupKind::kIdn;
        backup.time = "2026-12-31 10:05:12";
        backup.values = v;
        const std::string backup_text = backup_json(backup);
        // The file is text a UTF-8 editor opens, whatever the sensor sent.
        EXPECT_TRUE(is_valid_utf8(backup_text));
        std::string error;
        const std::optional<Backup> read = parse_backup(backup_text, error);
        ASSERT_TRUE(read) << error << "\n" << backup_text;
        EXPECT_EQ(read->values, v);

        // A line of measure or log (--json, the broker) carries the serial number.
        solvanti::reading::ReadingRecord row;
        row.command = "log";
        row.port = "COM5";
        row.time = "2027-01-03T10:15:02.123+01:00";
        row.serial_number = *v.serial_number;
        row.index = 1;
        row.value_count = 3;
        row.replies = {"812", "6.66", "21.50", std::nullopt};
        const std::string row_line = solvanti::reading::record_json(row);
        EXPECT_TRUE(is_valid_utf8(row_line));
        const auto row_back = parse_json_keeping_bytes(row_line, error);
        ASSERT_TRUE(row_back) << error << "\n" << row_line;
        EXPECT_EQ((*row_back)["serial_number"].get<std::string>(), *v.serial_number);
        EXPECT_EQ((*row_back)["id"].get<std::string>(), *v.serial_number + "@" + row.time);

        // A profile carries every text as it is; its IDN is programmed, so a control
        // character there is refused.
        Profile profile;
        profile.time = backup.time;
        profile.values = v;
        const std::string profile_text = profile_json(profile);
        EXPECT_TRUE(is_valid_utf8(profile_text));
        const std::optional<Profile> applied = parse_profile(profile_text, error);
        if (byte >= 0x20 && byte != 0x7F) {
            ASSERT_TRUE(applied) << error;
            EXPECT_EQ(applied->values, v);
        } else {
            EXPECT_FALSE(applied);
            EXPECT_NE(error.find("control characters"), std::string::npos) << error;
            profile.values.idn = "Plot 7";
            const std::optional<Profile> other = parse_profile(profile_json(profile), error);
            ASSERT_TRUE(other) << error;
            EXPECT_EQ(other->values, profile.values);
        }
    }
}

TEST(SensorBytes, TheEscapeIsPlainJsonForTextAndSurrogateEscapeForStrayBytes) {
    const struct {
        std::string bytes;
        std::string json;
    } cases[] = {
        {"SV23-000457", R"("SV23-000457")"},
        {"SV\xFF\xFF", R"("SV\udcff\udcff")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {std::string("\0\xFF\0", 3), R"("\u0000\udcff\u0000")"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                     // UTF-8 stays as it is
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},           // also above U+FFFF
        {"caf\xC3", R"("caf\udcc3")"},                          // a sequence cut short
        {"\xC0\xAF", R"("\udcc0\udcaf")"},                      // an overlong form
        {"\xED\xB3\xBF", R"("\udced\udcb3\udcbf")"},            // a surrogate in UTF-8
        {"\xC3\xA9\xC3", "\"\xC3\xA9\\udcc3\""},                // valid, then stray
        {"\\udcff", R"("\\udcff")"},                            // the escape's text itself
        {std::string("\0\xC3\xBF", 3), "\"\\u0000\xC3\xBF\""},  // NUL then U+00FF
        {"\t\"\x7F", R"("\t\")"
                     "\x7F\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const nlohmann::ordered_json j = {{"idn", c.bytes}};
        const std::string text = dump_json_keeping_bytes(j);
        EXPECT_EQ(text, "{\"idn\":" + c.json + "}");
        std::string error;
        const auto back = parse_json_keeping_bytes(text, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ((*back)["idn"].get<std::string>(), c.bytes);
    }
    // What other programs write reads as they mean it: a pair of surrogates is one character.
    std::string error;
    const auto pair = parse_json_keeping_bytes(R"({"idn": "\ud83d\ude00\u00e9"})", error);
    ASSERT_TRUE(pair) << error;
    EXPECT_EQ((*pair)["idn"].get<std::string>(), "\xF0\x9F\x98\x80\xC3\xA9");
    // A lone surrogate that is no byte's escape is not taken for one.
    EXPECT_FALSE(parse_json_keeping_bytes(R"({"idn": "\udc7f"})", error));
    EXPECT_FALSE(parse_json_keeping_bytes(R"({"idn": "\ud800x"})", error));
}

// The same text as a backup's: its reader takes the same care.
std::string with_format_of_backup(std::string text) {
    const std::string from = "\"format\": \"solvanti-profile\",";
    const auto at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), "\"format\": \"solvanti-backup\", \"kind\": \"idn\",");
    }
    return text;
}

TEST(SensorBytes, FilesThatSayAValueTwiceOrGoOnAfterTheirEndAreRefused) {
    Profile profile;
    profile.time = "2026-12-31 10:05:12";
    profile.values = values_with('x');
    const std::string valid = profile_json(profile);
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        std::string reason;
    } cases[] = {
        {"key twice", with("\"idn\":", "\"idn\": \"Other\", \"idn\":"),
         "the key \"idn\" is given twice"},
        {"key twice in a point",
         with("\"counts\": \"100\"", "\"counts\": \"1\", \"counts\": \"100\""),
         "the key \"counts\" is given twice"},
        {"junk after the object", valid + "junk\n", "the file goes on after its end (line 21)"},
        {"second object", valid + "{}", "the file goes on after its end (line 21)"},
        {"junk behind a NUL", valid + std::string("\0junk", 5),
         "the file goes on after its end (line 21)"},
        {"NUL inside", with("\"Plot ", std::string("\"Plot\0", 6)),
         "the file is damaged or not JSON (line 15)"},
        {"number beyond a double", with("\"version\": 1", "\"version\": 1e999"),
         "the file is damaged or not JSON (a number out of range)"},
        {"damaged", with("\"version\": 1", "\"version\" 1"),
         "the file is damaged or not JSON (line 18)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parse_profile(c.text, error));
        EXPECT_EQ(error, c.reason);
        EXPECT_FALSE(parse_backup(with_format_of_backup(c.text), error));
        EXPECT_EQ(error, c.reason);
    }
    // The same key in two objects is no repetition, and space after the end is no junk.
    std::string error;
    EXPECT_TRUE(parse_profile(valid + "\n \r\n\t", error)) << error;
}

}  // namespace
