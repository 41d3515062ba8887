/*
 * Appends log rows to a file through the CVI file calls and keeps account of those that fail. open
 * must succeed before write, since the handle is -1 until then, and finish comes after the last
 * row. Failures are grouped into runs: a nonzero first_lost_ marks a run in progress, and the next
 * successful write or finish closes it.
 */
#include "cli/cli_log_file.h"

#include <filesystem>

#include "platform/files.h"
#include "sensor/log_line.h"
#include "sensor/reading_record.h"

namespace {

// The CSV header of log's rows, without its line end (WriteLine gives it).
std::string csv_log_header() {
    solvanti::reading::ReadingRecord like;
    like.command = "log";
    like.value_count = 3;
    std::string header = solvanti::reading::record_csv_header(like);
    // Drops exactly one character, so the header must end in a single newline.
    header.pop_back();
    return header;
}

}  // namespace

LogFile::~LogFile() {
    if (handle_ >= 0) CVI_CloseFile(handle_);
}

bool LogFile::open(std::string& why) {
    handle_ = CVI_OpenFile(path_.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    if (handle_ < 0) {
        why = "log file " + path_ + " could not be opened for writing";
        return false;
    }
    std::error_code ec;
    // A failed size query counts as empty, so the header is written; file_size returns a nonzero
    // value on error, hence the separate test of ec.
    const bool empty = std::filesystem::file_size(path_, ec) == 0 || ec;
    const int written = format_ == LogFileFormat::kClassic ? WriteLine(handle_, kLogFileHeader, -1)
                        : empty ? WriteLine(handle_, csv_log_header().c_str(), -1)
                                : 0;
    if (written < 0) {
        why = "log file " + path_ + " could not be written";
        return false;
    }
    return true;
}

namespace {

std::string lines_text(int first, int last) {
    if (first == last) return "line " + std::to_string(first) + " (1 line)";
    // Both ends count: 5 to 7 gives 7 - 5 + 1 = 3 lines.
    return "lines " + std::to_string(first) + " to " + std::to_string(last) + " (" +
           std::to_string(last - first + 1) + " lines)";
}

}  // namespace

void LogFile::write(const std::string& line, int index) {
    const std::lock_guard lock(mutex_);
    const bool written = WriteLine(handle_, line.c_str(), -1) >= 0;
    if (!written) {
        ++lost_;
        // Zero means that no run is open, so row indexes must start at 1; only the first loss of a
        // run is told here.
        if (first_lost_ == 0) {
            first_lost_ = index;
            ++runs_;
            printer_.tell("log line " + std::to_string(index) + " could not be written to " +
                          path_ + "; logging goes on");
        }
        last_lost_ = index;
        return;
    }
    if (first_lost_ != 0) {
        printer_.tell("writing to " + path_ + " works again (from line " + std::to_string(index) +
                      "); " + lines_text(first_lost_, last_lost_) + " could not be written");
        first_lost_ = 0;
    }
}

void LogFile::finish() {
    const std::lock_guard lock(mutex_);
    if (first_lost_ != 0) {
        printer_.tell(lines_text(first_lost_, last_lost_) + " could not be written to " + path_);
        first_lost_ = 0;
    }
    // A single run has already been told in full.
    if (runs_ > 1) {
        printer_.tell(std::to_string(lost_) + (lost_ == 1 ? " log line" : " log lines") +
                      " in all could not be written to " + path_);
    }
}
