#include "sensor/calibration_file_read.h"

#include "platform/files.h"
#include "sensor/calibration_file_format.h"

namespace solvanti::calibration {

namespace {

// What the reader takes of the file: at most kFileMaxBytes bytes, and how they end.
FileBytesEnd read_capped(int handle, std::string& bytes) {
    bytes.clear();
    std::string chunk;
    while (bytes.size() < kFileMaxBytes) {
        const int n = ReadFileBytes(handle, chunk, static_cast<int>(kFileMaxBytes - bytes.size()));
        if (n < 0) return FileBytesEnd::kReadError;
        if (n == 0) return FileBytesEnd::kEndOfFile;
        bytes += chunk;
    }
    // Exactly at the cap is still the whole file when nothing follows.
    return ReadFileBytes(handle, chunk, 1) == 0 ? FileBytesEnd::kEndOfFile : FileBytesEnd::kCapped;
}

}  // namespace

CalibrationFileRead read_calibration_file(const std::string& path,
                                          std::vector<CalibrationRow>& rows, int* unreadable) {
    const int handle = CVI_OpenFile(path.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    if (handle < 0) return CalibrationFileRead::kCannotOpen;
    std::string bytes;
    const FileBytesEnd end = read_capped(handle, bytes);
    CVI_CloseFile(handle);

    const FileLines file = split_calibration_file(bytes, end);
    rows.assign(kCalibrationRows, CalibrationRow{});
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        if (!file.readable[i]) continue;  // its row stays empty
        FileFields fields = parse_calibration_line(file.lines[i]);
        rows[i].counts = std::move(fields.counts);
        rows[i].water = std::move(fields.water);
    }
    if (unreadable != nullptr) *unreadable = file.unreadable;
    // A read error after the 15th line is past what the table takes.
    if (end == FileBytesEnd::kReadError &&
        file.lines.size() < static_cast<std::size_t>(kCalibrationRows)) {
        return CalibrationFileRead::kReadError;
    }
    return CalibrationFileRead::kRead;
}

}  // namespace solvanti::calibration
