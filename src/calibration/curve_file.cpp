#include "calibration/curve_file.h"

#include <filesystem>
#include <system_error>

#include "calibration/calibration_callbacks.h"
#include "calibration/calibration_rows.h"
#include "calibration/curve_plot.h"
#include "operations/exchange_report.h"
#include "platform/files.h"
#include "sensor/calibration_file_read.h"
#include "ui/ui.h"

namespace solvanti::calibration {

namespace {

const char kFilePopupTitle[] = "Please select path and filename!";
// The two file operations as StatusDetail names them.
const char kSaveName[] = "Save curve";
const char kLoadName[] = "Load curve";
const char kOpenError[] =
    "Error during opening the specified file! Please check path and filename! Make sure the "
    "file is not protected!";
const char kWriteError[] =
    "Error during writing the specified file! Please check path and filename! Make sure the "
    "file is not protected!";
const char kReadError[] =
    "Error during reading from specified file! Please check path and filename!";

std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(reinterpret_cast<const char8_t*>(utf8.c_str()));
}

int choose_file(int button_kind, std::string& path) {
    return FileSelectPopup("", "*.txt", "Calibration curve (*.txt)", kFilePopupTitle, button_kind,
                           0, 0, 1, 1, path);
}

// The message as it has always read, and below it which file and why, in the system's words:
// "protected" is only one of the reasons a save can fail.
void file_error(const char* text, const std::string& path) {
    const std::string detail = "File: " + path + "\nReason: " + LastFileError();
    MessagePopupWithDetail("Error", text, detail.c_str());
}

// Whether the chosen target can be opened for writing, found without changing it: an existing
// file is opened in place (nothing truncated), a missing one is created. `created` tells the
// caller to take such a new, empty file away again if the save then fails.
bool target_opens(const std::string& path, bool& created) {
    std::error_code ec;
    const bool existed = std::filesystem::exists(fs_path(path), ec);
    const int handle = CVI_OpenFile(path.c_str(), VAL_WRITE_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    if (handle < 0) return false;
    CVI_CloseFile(handle);
    created = !existed;
    return true;
}

}  // namespace

}  // namespace solvanti::calibration

using namespace solvanti::calibration;

int save_calibration_table_to_file(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    std::string path;
    const int chosen = choose_file(VAL_SAVE_BUTTON, path);
    if (chosen != VAL_EXISTING_FILE_SELECTED && chosen != VAL_NEW_FILE_SELECTED) return 0;

    bool created = false;
    if (!target_opens(path, created)) {
        report_finished(kSaveName, false, path + " could not be opened: " + LastFileError());
        file_error(kOpenError, path);
        return 0;
    }
    // Built whole, then put in place in one step: a save that fails half-way must not leave
    // the user with neither the old curve nor the new one.
    if (SaveFileAtomically(path, format_calibration_file(read_table_rows())) != 0) {
        const std::string reason = LastFileError();
        if (created) {
            std::error_code ec;
            std::filesystem::remove(fs_path(path), ec);
        }
        report_finished(kSaveName, false, path + " could not be written: " + reason);
        const std::string detail = "File: " + path + "\nReason: " + reason;
        MessagePopupWithDetail("Error", kWriteError, detail.c_str());
        return 0;
    }
    report_finished(kSaveName, true, "saved as " + path);
    return 0;
}

namespace {

std::string unreadable_text(int lines) {
    if (lines == 1) {
        return "1 line of the file could not be read (it holds control characters, is not text "
               "or is too long); its row was left empty.";
    }
    return std::to_string(lines) +
           " lines of the file could not be read (they hold control characters, are not text or "
           "are too long); their rows were left empty.";
}

}  // namespace

int read_calibration_file_to_table(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    std::string path;
    const int chosen = choose_file(VAL_LOAD_BUTTON, path);
    if (chosen != VAL_EXISTING_FILE_SELECTED && chosen != VAL_NEW_FILE_SELECTED) return 0;

    // A device, FIFO or folder is not opened at all: silent, as any file that cannot be opened.
    std::vector<CalibrationRow> rows;
    int unreadable = 0;
    const CalibrationFileRead read = read_calibration_file(path, rows, &unreadable);
    if (read == CalibrationFileRead::kCannotOpen) {
        // As the user left it, no message; the line beside the status says why.
        report_finished(kLoadName, false, path + " could not be opened: " + LastFileError());
        return 0;
    }

    std::vector<std::pair<std::string, std::string>> texts;
    for (const CalibrationRow& r : rows) texts.emplace_back(r.counts, r.water);
    write_table_texts(texts);
    if (read == CalibrationFileRead::kReadError) {
        report_finished(kLoadName, false, path + " could not be read whole: " + LastFileError());
        file_error(kReadError, path);
    } else {
        report_finished(kLoadName, true,
                        std::to_string(texts.size()) + (texts.size() == 1 ? " row" : " rows") +
                            " from " + path);
    }
    plot_calibration_curve(PlotForm::kFileLoad);
    if (unreadable > 0) MessagePopup("Warning", unreadable_text(unreadable).c_str());
    return 0;
}
