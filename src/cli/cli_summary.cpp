/*
 * Collects the results of a run over several ports, possibly from several threads, and turns them
 * into one text line or one JSON object. Records and retry counts arrive by port index in ports_,
 * and one mutex guards both the writers and the readers. A port counts as ok until a failing
 * record reaches its slot, so the summary is to be asked for once the last record is in.
 */
#include "cli/cli_summary.h"

#include <nlohmann/json.hpp>

#include "sensor/json_bytes.h"

void RunSummary::add(std::size_t index, const CliRecord& record) {
    const std::lock_guard lock(mutex_);
    if (index >= ports_.size()) return;
    Port& p = ports_[index];
    // Label and device come from the port's first record alone, so later rows cannot change how
    // the port is named.
    if (!p.seen) {
        p.seen = true;
        p.label = record.sensor();
        p.device = record.device;
    }
    // A failure sticks: rows that end ok, no_reply, ok leave the port failed with no_reply, and a
    // different failure after it does not replace the code or the message.
    if (p.failed || record.ok()) return;
    p.failed = true;
    p.code = record.error_code;
    p.message = record.error_message;
}

void RunSummary::retried(std::size_t index, int retries) {
    const std::lock_guard lock(mutex_);
    if (index < ports_.size()) ports_[index].retries = retries;
}

namespace {

std::string retries_text(int n) {
    return std::to_string(n) + (n == 1 ? " retry" : " retries");
}

}  // namespace

std::string RunSummary::line() const {
    const std::lock_guard lock(mutex_);
    std::size_t ok = 0;
    std::string failed, retried;
    for (const Port& p : ports_) {
        if (!p.failed) {
            ++ok;
            if (p.retries > 0) {
                retried += (retried.empty() ? "" : ", ") + p.label + " (ok after " +
                           retries_text(p.retries) + ")";
            }
            continue;
        }
        // The code in words: "no_reply" -> "no reply"; the records and --trace tell the rest.
        std::string why = p.code.empty() ? std::string("failed") : p.code;
        for (char& c : why) {
            if (c == '_') c = ' ';
        }
        if (p.retries > 0) why += " (after " + retries_text(p.retries) + ")";
        failed += (failed.empty() ? "" : ", ") + p.label + " " + why;
    }
    std::string text =
        std::to_string(ok) + " of " + std::to_string(ports_.size()) + " " + noun_ + " ok";
    if (!failed.empty()) text += "; failed: " + failed;
    if (!retried.empty()) text += "; retried: " + retried;
    return text;
}

std::string RunSummary::json() const {
    const std::lock_guard lock(mutex_);
    using nlohmann::ordered_json;
    ordered_json failed = ordered_json::array();
    ordered_json retried = ordered_json::array();
    std::size_t ok = 0;
    for (const Port& p : ports_) {
        // An empty device is written as null, so the key is there in failed and retried entries
        // alike.
        const ordered_json device =
            p.device.empty() ? ordered_json(nullptr) : ordered_json(p.device);
        if (!p.failed) {
            ++ok;
            if (p.retries > 0) {
                retried.push_back({{"port", p.label}, {"device", device}, {"retries", p.retries}});
            }
            continue;
        }
        ordered_json f = {
            {"port", p.label}, {"device", device}, {"code", p.code}, {"message", p.message}};
        if (tell_retries_) f["retries"] = p.retries;
        failed.push_back(std::move(f));
    }
    ordered_json summary = {
        {"command", command_}, {"ports", ports_.size()}, {"ok", ok}, {"failed", std::move(failed)}};
    if (tell_retries_) summary["retried"] = std::move(retried);
    return solvanti::sensor::dump_json_keeping_bytes(ordered_json{{"summary", std::move(summary)}});
}
