#pragma once
// The file of solvanti-cli log --out.

#include <mutex>
#include <string>

#include "cli/cli_args.h"
#include "cli/cli_printer.h"

// The header block at the start, then one line per row, each flushed as it is written (one
// line at a time: the ports' threads may share the file). A line
// that cannot be written is told, and logging goes on; the lines lost after it are counted, and
// told when writing works again and at the end, so no lost line goes unsaid.
// CSV: the header line only when the file is new or empty, so appended runs keep one header
// and the file loads as one table.
class LogFile {
  public:
    LogFile(const std::string& path, LogFileFormat format, Printer& printer)
        : path_(path), format_(format), printer_(printer) {}
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens the file for appending and writes the header (block). False with `why`.
    bool open(std::string& why);
    // Row `index`'s line, without its line end.
    void write(const std::string& line, int index);
    // At the end of the log: tells the lines lost since the last one written, and after more
    // than one such run how many were lost in all.
    void finish();
    // Whether any line could not be written.
    bool any_failed() const { return lost_ > 0; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    LogFileFormat format_;
    Printer& printer_;
    std::mutex mutex_;
    int handle_ = -1;
    int first_lost_ = 0;  // of the lines being lost now; 0 while writing works
    int last_lost_ = 0;
    int lost_ = 0;  // in all
    int runs_ = 0;  // of lines lost one after another
};
