#include "sensor/calibration_file_read.h"

#include "platform/files.h"
#include "sensor/calibration_file_format.h"

namespace solvanti::calibration {

CalibrationFileRead read_calibration_file(const std::string& path,
                                          std::vector<CalibrationRow>& rows) {
    const int handle = CVI_OpenFile(path.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    if (handle < 0) return CalibrationFileRead::kCannotOpen;
    rows.assign(kCalibrationRows, CalibrationRow{});
    CalibrationFileRead result = CalibrationFileRead::kRead;
    for (CalibrationRow& row : rows) {
        std::string line;
        const int got = ReadLine(handle, line, kFileLineChars);
        if (got == kFileEnd) break;  // a short file is no error
        if (got < 0) {
            result = CalibrationFileRead::kReadError;
            break;
        }
        FileFields fields = parse_calibration_line(line);
        row.counts = std::move(fields.counts);
        row.water = std::move(fields.water);
    }
    CVI_CloseFile(handle);
    return result;
}

}  // namespace solvanti::calibration
