#pragma once
// Reading what solvanti-cli printed and wrote: JSON lines, lines, whole files.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace clitest {

inline nlohmann::json parse_line(const std::string& line) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << line;
    return j;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The framed commands a --trace shows sent, in order: each "TX:" line is one frame, its text
// after the 11-byte header, as long as the header's length field says.
inline std::vector<std::string> sent_commands(const std::string& trace) {
    std::vector<std::string> commands;
    for (const std::string& line : lines_of(trace)) {
        if (line.rfind("TX:", 0) != 0) continue;
        std::vector<unsigned char> bytes;
        std::istringstream in(line.substr(3));
        for (std::string hex; in >> hex;) {
            bytes.push_back(static_cast<unsigned char>(std::stoi(hex, nullptr, 16)));
        }
        if (bytes.size() < 13) continue;
        const std::size_t n = bytes[9] * 256U + bytes[10];
        if (bytes.size() < 11 + n) continue;
        commands.emplace_back(bytes.begin() + 11, bytes.begin() + 11 + static_cast<long>(n));
    }
    return commands;
}

}  // namespace clitest
