#pragma once
// What measure, log and the one-shot commands print on out: one record (or logged row) at a
// time, whole, as plain text, JSON or CSV (cli_result.h); and the failures told on err as
// "solvanti-cli: MESSAGE\n" (not in JSON output, whose objects carry them).
//
// Every port's thread prints through the one printer: each record, row and message is written
// whole under one lock, so lines of two ports never mix. A status line (the progress of a run
// on a terminal) may stand at the bottom of err: it is taken away before anything else is
// written on either stream and drawn again after, so none of it is left in the output.

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "cli/cli_result.h"

class Printer {
  public:
    Printer(const CliRequest& r, std::size_t ports, std::ostream& out, std::ostream& err)
        : r_(r), several_(ports > 1), out_(out), err_(err) {}

    // One record: a block of "name: value" lines (headed by the port when there are several),
    // a JSON line or a CSV row; its failure told on err.
    void print_record(const CliRecord& record);
    // One logged row: "PORT 1 05.03.2017 ..." (the port when there are several), or the
    // record in JSON or CSV.
    void print_log_row(const LogRowResult& row);

    void tell(const std::string& message);
    // A line of the command's own on out (scan's), as a record is printed: the status line
    // taken away first and drawn again after it.
    void print_line(const std::string& line);

    // The status line at the bottom of err: drawn in place of the one before ("" takes it
    // away). Only for a terminal: it is drawn with carriage returns.
    void status_line(const std::string& text);

  private:
    void record_locked(const CliRecord& rec);
    void tell_locked(const std::string& message);
    void tell_failure_locked(const CliRecord& rec);
    void erase_status_locked();
    void draw_status_locked();
    std::vector<std::string> columns() const;
    void header_once();

    const CliRequest& r_;
    bool several_;
    std::ostream& out_;
    std::ostream& err_;
    std::mutex mutex_;
    int blocks_ = 0;
    bool header_done_ = false;
    std::string status_;     // the status line wanted
    std::size_t drawn_ = 0;  // characters of the status line on the terminal now
};
