#pragma once
// Limits of the identity programming.

#include <cstddef>

// "SetIDN!" and the IDN are built in 100 bytes with their NUL, so the IDN may have at most
// 92 characters. A longer one (possible through restored panel state) is refused unsent.
constexpr std::size_t kMaxIdnLength = 92;

constexpr const char* kIdnTooLongText = "Error: IDN longer than 92 characters! Nothing was sent.\n";

#include <string>

// The values as the commands carry them and as the sensor must echo them: "%06X" and "%02X"
// of the input, upper-case digits, more digits when the value needs them, and a negative
// input written as its 32-bit two's complement (-1 -> "FFFFFFFF").
std::string zeta_address_text(int address);
std::string family_id_text(int family);
