#pragma once
// The file of solvanti-cli log --out.

#include <string>

#include "cli/cli_printer.h"

// The header block at the start, then one line per row, each flushed as it is written. A line
// that cannot be written is told once (and its recovery once), and logging goes on.
class LogFile {
  public:
    LogFile(const std::string& path, Printer& printer) : path_(path), printer_(printer) {}
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens the file for appending and writes the header block. False with `why`.
    bool open(std::string& why);
    // Row `index`'s line, without its line end.
    void write(const std::string& line, int index);
    // Whether any line could not be written.
    bool any_failed() const { return any_failed_; }

  private:
    std::string path_;
    Printer& printer_;
    int handle_ = -1;
    bool failing_ = false;
    bool any_failed_ = false;
};
