#include "cli/cli_summary.h"

#include <nlohmann/json.hpp>

#include "sensor/json_bytes.h"

void RunSummary::add(std::size_t index, const CliRecord& record) {
    if (index >= ports_.size()) return;
    Port& p = ports_[index];
    if (!p.seen) {
        p.seen = true;
        p.label = record.sensor();
        p.device = record.device;
    }
    if (p.failed || record.ok()) return;
    p.failed = true;
    p.code = record.error_code;
    p.message = record.error_message;
}

std::string RunSummary::line() const {
    std::size_t ok = 0;
    std::string failed;
    for (const Port& p : ports_) {
        if (!p.failed) {
            ++ok;
            continue;
        }
        // The code in words: "no_reply" -> "no reply"; the records and --trace tell the rest.
        std::string why = p.code.empty() ? std::string("failed") : p.code;
        for (char& c : why) {
            if (c == '_') c = ' ';
        }
        failed += (failed.empty() ? "" : ", ") + p.label + " " + why;
    }
    std::string text =
        std::to_string(ok) + " of " + std::to_string(ports_.size()) + " " + noun_ + " ok";
    if (!failed.empty()) text += "; failed: " + failed;
    return text;
}

std::string RunSummary::json() const {
    nlohmann::ordered_json failed = nlohmann::ordered_json::array();
    std::size_t ok = 0;
    for (const Port& p : ports_) {
        if (!p.failed) {
            ++ok;
            continue;
        }
        failed.push_back({{"port", p.label},
                          {"device", p.device.empty() ? nlohmann::ordered_json(nullptr)
                                                      : nlohmann::ordered_json(p.device)},
                          {"code", p.code},
                          {"message", p.message}});
    }
    nlohmann::ordered_json summary = {
        {"command", command_}, {"ports", ports_.size()}, {"ok", ok}, {"failed", std::move(failed)}};
    return solvanti::sensor::dump_json_keeping_bytes(
        nlohmann::ordered_json{{"summary", std::move(summary)}});
}
