// Panel state: the values of a panel's controls in a text file of our own (the format and
// its reader are in ui_state_parse.*). The layout fingerprint covers every control's scope,
// number and kind, so a file written for another panel file is refused as a whole. Reading
// parses and checks the whole file before it changes anything.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/files.h"
#include "platform/ui_internal.h"
#include "platform/ui_state_parse.h"
#include "platform/ui_widgets.h"

using namespace solvanti::ui;

namespace {

constexpr int kHiddenControls = 1 << 24;

std::vector<PanelRecord*> Scopes(PanelRecord& panel) {
    std::vector<PanelRecord*> scopes{&panel};
    for (int page : panel.pages) scopes.push_back(FindPanel(page));
    return scopes;
}

bool Saved(const Control& c) {
    if (!c.widget) return false;
    switch (c.kind) {
        case Kind::Toggle:
        case Kind::IntInput:
        case Kind::DoubleInput:
        case Kind::TextInput:
        case Kind::TextIndicator:
        case Kind::TextBox:
        case Kind::Led:
            return true;
        case Kind::Table:
            return !static_cast<TableView*>(c.widget.data())->stateIsData();
        default:
            return false;
    }
}

std::string Fingerprint(PanelRecord& panel) {
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const std::string& s) {
        for (unsigned char ch : s) {
            hash ^= ch;
            hash *= 1099511628211ull;
        }
    };
    const auto scopes = Scopes(panel);
    for (std::size_t s = 0; s < scopes.size(); ++s) {
        if (scopes[s] == nullptr) continue;
        for (auto& [number, c] : scopes[s]->controls) {
            if (number >= kHiddenControls) continue;
            // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on a chain of +.
            std::string item = std::to_string(s);
            item += ':';
            item += std::to_string(number);
            item += ':';
            item += KindName(c.kind);
            if (c.kind == Kind::Table) {
                item += ':';
                item += std::to_string(AsTable(&c)->tableModel()->columnCount());
            }
            mix(item + ";");
        }
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

StateKind KindOf(const Control& c) {
    switch (c.kind) {
        case Kind::DoubleInput:
            return StateKind::Double;
        case Kind::TextInput:
        case Kind::TextIndicator:
        case Kind::TextBox:
            return StateKind::Text;
        case Kind::Table:
            return StateKind::Table;
        default:
            return StateKind::Int;  // numeric inputs (int), toggles, LEDs
    }
}

// What the panel file allows this control: the reader refuses a file with any value outside
// it, and the writer keeps within it.
StateLayout::Slot SlotOf(Control& c) {
    StateLayout::Slot slot;
    slot.kind = KindOf(c);
    QWidget* w = c.widget;
    switch (c.kind) {
        case Kind::IntInput: {
            auto* spin = static_cast<QSpinBox*>(w);
            slot.min_int = spin->minimum();
            slot.max_int = spin->maximum();
            break;
        }
        case Kind::DoubleInput: {
            auto* spin = static_cast<QDoubleSpinBox*>(w);
            slot.min_real = spin->minimum();
            slot.max_real = spin->maximum();
            break;
        }
        case Kind::Toggle:
        case Kind::Led:
            slot.min_int = 0;
            slot.max_int = 1;
            break;
        case Kind::TextInput:
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                slot.max_text_units = static_cast<std::size_t>(std::max(0, edit->maxLength()));
            }
            break;
        case Kind::TextBox:
            slot.max_text_bytes = kPanelStateMaxTextBoxBytes;
            break;
        case Kind::Table: {
            TableModel* m = AsTable(&c)->tableModel();
            slot.columns = m->columnCount();
            // The rows the panel file gives the table, not what it holds now.
            slot.rows = std::max(0, w->property("rows").toInt());
            break;
        }
        default:
            break;
    }
    return slot;
}

std::string Header(PanelRecord& panel, int stateIndex) {
    return "state " + std::to_string(stateIndex) + " panel " + std::to_string(panel.panelNumber) +
           " layout " + Fingerprint(panel);
}

// The record of one saved control, as its widget holds it now.
StateRecord RecordOf(std::size_t scope, PanelRecord& page, int number, Control& c) {
    StateRecord r;
    r.scope = scope;
    r.control = number;
    r.kind = KindOf(c);
    QWidget* w = c.widget;
    switch (c.kind) {
        case Kind::IntInput:
            r.integer = static_cast<QSpinBox*>(w)->value();
            break;
        case Kind::Toggle:
            r.integer = static_cast<QAbstractButton*>(w)->isChecked() ? 1 : 0;
            break;
        case Kind::Led:
            r.integer = static_cast<Led*>(w)->isOn() ? 1 : 0;
            break;
        case Kind::DoubleInput:
            r.real = static_cast<QDoubleSpinBox*>(w)->value();
            break;
        case Kind::Table: {
            TableModel* m = AsTable(&c)->tableModel();
            r.rows = m->rowCount();
            r.columns = m->columnCount();
            r.cells.reserve(static_cast<std::size_t>(r.rows) * static_cast<std::size_t>(r.columns));
            for (int row = 0; row < r.rows; ++row) {
                for (int col = 0; col < r.columns; ++col) {
                    const CellStyle st = m->store().style(row, col);
                    r.cells.push_back(
                        StateCell{st.background, st.justify,
                                  CutToFit(m->store().text(row, col), kPanelStateMaxTextBytes, 0)});
                }
            }
            break;
        }
        default: {
            GetCtrlVal(page.handle, number, r.text);
            const StateLayout::Slot slot = SlotOf(c);
            r.text = CutToFit(r.text, slot.max_text_bytes, slot.max_text_units);
            break;
        }
    }
    return r;
}

}  // namespace

int SavePanelState(int panel, const char* path, int stateIndex) {
    const QString file = FromUtf8(path);
    return OnUi([&]() -> int {
        PanelRecord* record = FindPanel(panel);
        if (record == nullptr || record->owner != record->handle) return kUiBadHandle;
        if (file.isEmpty()) return kUiFileError;
        std::vector<StateRecord> records;
        const auto scopes = Scopes(*record);
        for (std::size_t s = 0; s < scopes.size(); ++s) {
            if (scopes[s] == nullptr) continue;
            for (auto& [number, c] : scopes[s]->controls) {
                if (number >= kHiddenControls || !Saved(c)) continue;
                records.push_back(RecordOf(s, *scopes[s], number, c));
            }
        }
        const std::string bytes = WritePanelState(Header(*record, stateIndex), records);
        // A FIFO or device in the file's place is not ours to replace (nor to block on).
        if (!IsRegularFileOrAbsent(path)) return kUiFileError;
        const QFileInfo info(file);
        QDir().mkpath(info.absolutePath());
        QSaveFile save(file);
        if (!save.open(QIODevice::WriteOnly)) return kUiFileError;
        // Checked flush: Qt 6.4's commit() renames even after a failed final flush.
        if (save.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size()) ||
            !save.flush()) {
            save.cancelWriting();
            return kUiFileError;
        }
        return save.commit() ? 0 : kUiFileError;
    });
}

int RecallPanelState(int panel, const char* path, int stateIndex) {
    const QString file = FromUtf8(path);
    return OnUi([&]() -> int {
        PanelRecord* record = FindPanel(panel);
        if (record == nullptr || record->owner != record->handle) return kUiBadHandle;
        // Through the file services: a FIFO, device or folder in its place is refused before
        // anything could block on it, and no more than the cap is read.
        const int in = file.isEmpty()
                           ? kFileError
                           : CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
        if (in < 0) return kUiFileError;
        std::string bytes;
        std::string chunk;
        int got = 0;
        while (bytes.size() <= kPanelStateMaxFileBytes &&
               (got = ReadFileBytes(
                    in, chunk, static_cast<int>(kPanelStateMaxFileBytes + 1 - bytes.size()))) > 0) {
            bytes += chunk;
        }
        CVI_CloseFile(in);
        if (got < 0 || bytes.size() > kPanelStateMaxFileBytes) return kUiFileError;

        // What this panel can take back: every saved control with its kind.
        StateLayout layout;
        layout.header = Header(*record, stateIndex);
        const auto scopes = Scopes(*record);
        for (std::size_t s = 0; s < scopes.size(); ++s) {
            if (scopes[s] == nullptr) continue;
            for (auto& [number, c] : scopes[s]->controls) {
                if (number >= kHiddenControls || !Saved(c)) continue;
                layout.controls[{s, number}] = SlotOf(c);
            }
        }
        const auto records = ParsePanelState(bytes, layout);
        if (!records) return kUiFileError;

        // The whole file is sound: apply it, as code changes that raise no events. Numbers
        // first, then texts, then tables, as before.
        auto control = [&](const StateRecord& r) -> Control& {
            return scopes[r.scope]->controls.at(r.control);
        };
        CodeChange guard;
        for (const StateRecord& v : *records) {
            Control& c = control(v);
            QWidget* w = c.widget;
            switch (c.kind) {
                // Inside their ranges: the reader checked every value against its slot.
                case Kind::IntInput:
                    static_cast<QSpinBox*>(w)->setValue(static_cast<int>(v.integer));
                    break;
                case Kind::DoubleInput:
                    static_cast<QDoubleSpinBox*>(w)->setValue(v.real);
                    break;
                case Kind::Toggle:
                    static_cast<QAbstractButton*>(w)->setChecked(v.integer != 0);
                    break;
                case Kind::Led:
                    static_cast<Led*>(w)->setOn(v.integer != 0);
                    break;
                default:
                    break;  // texts and tables below
            }
        }
        for (const StateRecord& v : *records) {
            if (v.kind != StateKind::Text) continue;
            const int handle = scopes[v.scope]->handle;
            if (control(v).kind == Kind::TextBox) {
                ResetTextBox(handle, v.control, v.text.c_str());
            } else {
                SetCtrlVal(handle, v.control, v.text.c_str());
            }
        }
        for (const StateRecord& t : *records) {
            if (t.kind != StateKind::Table) continue;
            TableModel* m = AsTable(&control(t))->tableModel();
            const int columns = m->columnCount();
            if (m->rowCount() > t.rows) m->removeStoreRows(t.rows, m->rowCount() - t.rows);
            if (m->rowCount() < t.rows) m->insertStoreRows(m->rowCount(), t.rows - m->rowCount());
            for (int r = 0; r < t.rows; ++r) {
                for (int col = 0; col < columns; ++col) {
                    const StateCell& cell = t.cells[static_cast<std::size_t>(r) * columns + col];
                    m->setCellText(r, col, cell.text);
                    m->setCellStyle(r, col, CellStyle{cell.background, cell.justify});
                }
            }
        }
        return 0;
    });
}

std::string PanelStatePath(const char* fileName) {
    QCoreApplication::setApplicationName("solvanti-config");
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // The name alone: a name with directories in it must not reach outside this folder.
    const QString name = QFileInfo(FromUtf8(fileName)).fileName();
    return QDir(dir).filePath(name).toStdString();
}
