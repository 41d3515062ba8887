#include "cli/cli_log_file.h"

#include "platform/files.h"
#include "sensor/log_line.h"

LogFile::~LogFile() {
    if (handle_ >= 0) CVI_CloseFile(handle_);
}

bool LogFile::open(std::string& why) {
    handle_ = CVI_OpenFile(path_.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    if (handle_ < 0) {
        why = "log file " + path_ + " could not be opened for writing";
        return false;
    }
    if (WriteLine(handle_, kLogFileHeader, -1) < 0) {
        why = "log file " + path_ + " could not be written";
        return false;
    }
    return true;
}

void LogFile::write(const std::string& line, int index) {
    const bool written = WriteLine(handle_, line.c_str(), -1) >= 0;
    if (!written) {
        any_failed_ = true;
        if (!failing_) {
            printer_.tell("log line " + std::to_string(index) + " could not be written to " +
                          path_ + "; logging goes on");
        }
    } else if (failing_) {
        printer_.tell("writing to " + path_ + " works again (from line " + std::to_string(index) +
                      ")");
    }
    failing_ = !written;
}
