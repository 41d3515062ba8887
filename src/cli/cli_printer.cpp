#include "cli/cli_printer.h"

#include <mutex>

namespace {

// The broker's publisher tells from a thread of its own: one line at a time on err.
std::mutex g_tell_mutex;

}  // namespace

void Printer::print_round(const std::vector<CliRecord>& records) {
    for (const CliRecord& rec : records) {
        switch (r_.format) {
            case OutputFormat::kJson:
                out_ << (rec.reading ? solvanti::reading::record_json(*rec.reading)
                                     : record_json(rec))
                     << '\n';
                break;
            case OutputFormat::kCsv:
                if (rec.reading) {
                    if (!header_done_) out_ << solvanti::reading::record_csv_header(*rec.reading);
                    header_done_ = true;
                    out_ << solvanti::reading::record_csv_row(*rec.reading);
                    break;
                }
                header_once();
                out_ << record_csv(rec, columns());
                break;
            case OutputFormat::kPlain:
                if (blocks_++ > 0 && (several_ || r_.action == CliAction::kMeasure)) {
                    out_ << '\n';
                }
                out_ << record_plain(rec, several_);
                break;
        }
        tell_failure(rec);
    }
    out_.flush();
}

void Printer::print_log_round(const std::vector<LogRowResult>& rows) {
    if (r_.format != OutputFormat::kPlain) {
        std::vector<CliRecord> records;
        for (const auto& row : rows) records.push_back(row.record);
        print_round(records);
        return;
    }
    for (const LogRowResult& row : rows) {
        out_ << (several_ ? row.record.sensor() + " " : std::string()) << row.plain_line << '\n';
        tell_failure(row.record);
    }
    out_.flush();
}

void Printer::tell(const std::string& message) {
    const std::lock_guard lock(g_tell_mutex);
    err_ << "solvanti-cli: " << message << '\n' << std::flush;
}

void Printer::tell_failure(const CliRecord& rec) {
    if (rec.ok() || r_.format == OutputFormat::kJson) return;
    // The messages name the device; on a bus the slave says which of its sensors it was.
    tell(rec.slave > 0 && several_ ? "slave " + std::to_string(rec.slave) + ": " + rec.error_message
                                   : rec.error_message);
}

std::vector<std::string> Printer::columns() const {
    if (r_.action == CliAction::kLog) {
        return {"port",   "device",        "index",       "date", "time",
                "counts", "water_content", "temperature", "ok",   "error"};
    }
    return {"port",        "device",         "reading", "counts", "water_content",
            "temperature", "supply_voltage", "ok",      "error"};
}

void Printer::header_once() {
    if (header_done_) return;
    header_done_ = true;
    out_ << csv_header(columns());
}
