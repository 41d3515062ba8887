#pragma once
// What measure, log and the one-shot commands print on out: the records of a round in port
// order, as plain text, JSON or CSV (cli_result.h); and the failures told on err as
// "solvanti-cli: MESSAGE\n" (not in JSON output, whose objects carry them).

#include <cstddef>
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

    // One record per port of one round, in port order.
    void print_round(const std::vector<CliRecord>& records);
    // One logged row per port of one round, in port order.
    void print_log_round(const std::vector<LogRowResult>& rows);

    void tell(const std::string& message);

  private:
    void tell_failure(const CliRecord& rec);
    std::vector<std::string> columns() const;
    void header_once();

    const CliRequest& r_;
    bool several_;
    std::ostream& out_;
    std::ostream& err_;
    int blocks_ = 0;
    bool header_done_ = false;
};
