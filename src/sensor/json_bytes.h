#pragma once
// JSON text for values that hold a sensor's bytes as they came.
//
// A serial number, IDN or firmware version is whatever bytes the sensor sent: an erased memory
// reads as 0xFF, which is not UTF-8, and nlohmann/json refuses to write such a string. These two
// functions are the way in and out of JSON for every file and output line that carries such
// texts:
//
// - Valid UTF-8 is written as it is (so every text a sensor normally sends is unchanged).
// - Each byte that is not part of a valid UTF-8 sequence is written as the escape \udcXX, where
//   XX is the byte in hexadecimal (0x80-0xFF; bytes below 0x80 are always valid). This is the
//   "surrogateescape" of Python (PEP 383): a lone low surrogate, which valid UTF-8 never holds,
//   so the escape cannot be confused with a text. The result stays valid JSON syntax; readers
//   that want text only show U+FFFD in its place, and
//       json.loads(line)["idn"].encode("utf-8", "surrogateescape")
//   gives the sensor's bytes back in Python.
//
// parse_json_keeping_bytes reads these escapes back to the same bytes, so a file written by
// dump_json_keeping_bytes reads back exactly.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace solvanti::sensor {

// j as JSON text (nlohmann's dump with this indent; -1: one line), with every string - value or
// key - written as above. Never throws on a string's bytes.
std::string dump_json_keeping_bytes(const nlohmann::json& j, int indent = -1);
std::string dump_json_keeping_bytes(const nlohmann::ordered_json& j, int indent = -1);

// One JSON value, whole: the strings hold the bytes the escapes stand for. Nothing, with a
// one-line reason in `error`, when the text is not JSON ("the file is damaged or not JSON (line
// N)"), when something follows the value ("the file goes on after its end (line N)"), or when an
// object gives a key twice ("the key \"idn\" is given twice"): a file that says two things
// about one value is not taken at either word.
std::optional<nlohmann::json> parse_json_keeping_bytes(std::string_view text, std::string& error);

// True when `bytes` is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace solvanti::sensor
