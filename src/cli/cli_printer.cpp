/*
 * Writes records, rows and messages from several threads under one mutex. The public methods take
 * the lock, erase the status line, write, and draw the status line again. The _locked helpers,
 * header_once and columns take no lock and must not call a public method, since std::mutex is not
 * recursive. status_ holds the text wanted, and drawn_ how much of it stands on the terminal.
 */
#include "cli/cli_printer.h"

void Printer::print_record(const CliRecord& rec) {
    const std::lock_guard lock(mutex_);
    erase_status_locked();
    record_locked(rec);
    draw_status_locked();
}

void Printer::record_locked(const CliRecord& rec) {
    switch (r_.format) {
        case OutputFormat::kJson:
            out_ << (rec.reading ? solvanti::reading::record_json(*rec.reading) : record_json(rec))
                 << '\n';
            break;
        case OutputFormat::kCsv:
            // header_done_ is shared with header_once, so one Printer writes one CSV header, that
            // of whichever kind of record comes first.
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
            // The increment stands first in the condition so that every block is counted; the
            // blank line then comes before each block but the first.
            if (blocks_++ > 0 && (several_ || r_.action == CliAction::kMeasure)) out_ << '\n';
            out_ << record_plain(rec, several_);
            break;
    }
    // Flushed before the failure goes to err, so that the record comes first where both streams
    // share a terminal.
    out_.flush();
    tell_failure_locked(rec);
}

void Printer::print_log_row(const LogRowResult& row) {
    const std::lock_guard lock(mutex_);
    erase_status_locked();
    if (r_.format != OutputFormat::kPlain) {
        record_locked(row.record);
    } else {
        out_ << (several_ ? row.record.sensor() + " " : std::string()) << row.plain_line << '\n'
             << std::flush;
        tell_failure_locked(row.record);
    }
    draw_status_locked();
}

void Printer::print_line(const std::string& line) {
    const std::lock_guard lock(mutex_);
    erase_status_locked();
    out_ << line << '\n' << std::flush;
    draw_status_locked();
}

void Printer::tell(const std::string& message) {
    const std::lock_guard lock(mutex_);
    erase_status_locked();
    tell_locked(message);
    draw_status_locked();
}

void Printer::status_line(const std::string& text) {
    const std::lock_guard lock(mutex_);
    // The same text already standing there needs no redraw, so a caller may repeat itself without
    // flicker.
    if (text == status_ && drawn_ == text.size()) return;
    erase_status_locked();
    status_ = text;
    draw_status_locked();
}

void Printer::tell_locked(const std::string& message) {
    err_ << "solvanti-cli: " << message << '\n' << std::flush;
}

void Printer::tell_failure_locked(const CliRecord& rec) {
    if (rec.ok() || r_.format == OutputFormat::kJson) return;
    // The messages name the device; on a bus the slave says which of its sensors it was.
    tell_locked(rec.slave > 0 && several_
                    ? "slave " + std::to_string(rec.slave) + ": " + rec.error_message
                    : rec.error_message);
}

// Blanks over the line rather than an escape sequence: a console without them (Windows')
// shows the same.
void Printer::erase_status_locked() {
    if (drawn_ == 0) return;
    // Relies on drawn_ matching what was written: after 40 characters, 40 blanks between two
    // carriage returns leave an empty line with the cursor at its start.
    err_ << '\r' << std::string(drawn_, ' ') << '\r' << std::flush;
    drawn_ = 0;
}

void Printer::draw_status_locked() {
    if (status_.empty()) return;
    err_ << status_ << std::flush;
    drawn_ = status_.size();
}

// Feeds both csv_header and record_csv, which keeps header and rows in the same order.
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
