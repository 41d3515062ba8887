// Panel state: the values of a panel's controls in a text file of our own.
//
//   SOLVANTI-PANEL-STATE 1
//   state <index> panel <number> layout <16 hex digits>
//   v <scope> <control> i <int>          numeric inputs (int), toggles, LEDs
//   v <scope> <control> d <double>       numeric inputs (double)
//   v <scope> <control> t <text>         text inputs, indicators, text boxes
//   t <scope> <control> <rows>           a table, followed by its cells:
//   c <row> <column> <bg hex> <justify> <text>
//   end <records>
//
// Scope 0 is the panel, 1.. its pages. Texts take the rest of the line, escaped (\\ \n \r
// \t \xHH). The layout fingerprint covers every control's scope, number and kind, so a
// file written for another panel file is refused as a whole. Reading parses and checks the
// whole file before it changes anything.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

#include "platform/ui_internal.h"
#include "platform/ui_widgets.h"

using namespace solvanti::ui;

namespace {

constexpr const char* kMagic = "SOLVANTI-PANEL-STATE 1";
constexpr qint64 kMaxFileBytes = 16 << 20;
constexpr int kMaxTableRows = 100000;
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
            std::string item =
                std::to_string(s) + ":" + std::to_string(number) + ":" + KindName(c.kind);
            if (c.kind == Kind::Table)
                item += ":" + std::to_string(AsTable(&c)->tableModel()->columnCount());
            mix(item + ";");
        }
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char ch : text) {
        switch (ch) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (ch < 0x20 || ch == 0x7F) {
                    char buf[5];
                    std::snprintf(buf, sizeof buf, "\\x%02X", ch);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(ch));
                }
        }
    }
    return out;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch != '\\') {
            if (static_cast<unsigned char>(ch) < 0x20) return std::nullopt;
            out.push_back(ch);
            continue;
        }
        if (++i >= text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\':
                out.push_back('\\');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'x': {
                if (i + 2 >= text.size()) return std::nullopt;
                unsigned value = 0;
                auto [p, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
                if (ec != std::errc() || p != text.data() + i + 3) return std::nullopt;
                out.push_back(static_cast<char>(value));
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

// Splits off `count` space-separated fields; the rest of the line (after one space) is
// left in `rest`.
bool Fields(std::string_view line, std::size_t count, std::vector<std::string_view>& fields,
            std::string_view* rest) {
    fields.clear();
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) {
            if (i + 1 != count || rest != nullptr) return false;
            fields.push_back(line.substr(pos));
            pos = line.size();
            break;
        }
        fields.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    if (rest != nullptr) {
        *rest = line.substr(std::min(pos, line.size()));
    } else if (pos < line.size()) {
        return false;
    }
    for (auto f : fields) {
        if (f.empty()) return false;
    }
    return true;
}

template <typename T>
bool Number(std::string_view s, T& value, int base = 10) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    return ec == std::errc() && p == s.data() + s.size();
}

bool Double(std::string_view s, double& value) {
    const std::string copy(s);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size() && !copy.empty();
}

// ---- parsed records ----
struct ValueRecord {
    Control* control = nullptr;
    char type = 0;
    long long integer = 0;
    double real = 0;
    std::string text;
};
struct CellRecord {
    CellStyle style;
    std::string text;
};
struct TableRecord {
    Control* control;
    int rows;
    std::vector<CellRecord> cells;  // rows * columns, row by row
    std::vector<bool> seen;
};

std::string ValueLine(std::size_t scope, int number, Control& c) {
    std::string head = "v " + std::to_string(scope) + " " + std::to_string(number) + " ";
    QWidget* w = c.widget;
    switch (c.kind) {
        case Kind::IntInput:
            return head + "i " + std::to_string(static_cast<QSpinBox*>(w)->value());
        case Kind::Toggle:
            return head + "i " + (static_cast<QAbstractButton*>(w)->isChecked() ? "1" : "0");
        case Kind::Led:
            return head + "i " + (static_cast<Led*>(w)->isOn() ? "1" : "0");
        case Kind::DoubleInput: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.17g", static_cast<QDoubleSpinBox*>(w)->value());
            return head + "d " + buf;
        }
        default:
            return head;
    }
}

}  // namespace

int SavePanelState(int panel, const char* path, int stateIndex) {
    const QString file = FromUtf8(path);
    return OnUi([&]() -> int {
        PanelRecord* record = FindPanel(panel);
        if (record == nullptr || record->owner != record->handle) return kUiBadHandle;
        if (file.isEmpty()) return kUiFileError;
        std::ostringstream out;
        out << kMagic << "\n";
        out << "state " << stateIndex << " panel " << record->panelNumber << " layout "
            << Fingerprint(*record) << "\n";
        std::size_t records = 0;
        const auto scopes = Scopes(*record);
        for (std::size_t s = 0; s < scopes.size(); ++s) {
            if (scopes[s] == nullptr) continue;
            for (auto& [number, c] : scopes[s]->controls) {
                if (number >= kHiddenControls || !Saved(c)) continue;
                if (c.kind == Kind::Table) {
                    TableModel* m = AsTable(&c)->tableModel();
                    out << "t " << s << " " << number << " " << m->rowCount() << "\n";
                    for (int r = 0; r < m->rowCount(); ++r) {
                        for (int col = 0; col < m->columnCount(); ++col) {
                            const CellStyle st = m->store().style(r, col);
                            char head[64];
                            std::snprintf(head, sizeof head, "c %d %d %06X %d ", r + 1, col + 1,
                                          st.background, st.justify);
                            out << head << Escape(m->store().text(r, col)) << "\n";
                            ++records;
                        }
                    }
                } else if (c.kind == Kind::TextInput || c.kind == Kind::TextIndicator ||
                           c.kind == Kind::TextBox) {
                    std::string text;
                    GetCtrlVal(scopes[s]->handle, number, text);
                    out << "v " << s << " " << number << " t " << Escape(text) << "\n";
                } else {
                    out << ValueLine(s, number, c) << "\n";
                }
                ++records;
            }
        }
        out << "end " << records << "\n";
        const QFileInfo info(file);
        QDir().mkpath(info.absolutePath());
        QSaveFile save(file);
        if (!save.open(QIODevice::WriteOnly)) return kUiFileError;
        const std::string bytes = out.str();
        if (save.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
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
        QFile in(file);
        if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) return kUiFileError;
        if (in.size() > kMaxFileBytes) return kUiFileError;
        const QByteArray bytes = in.read(kMaxFileBytes + 1);
        if (bytes.size() > kMaxFileBytes) return kUiFileError;
        const std::string_view all(bytes.constData(), static_cast<std::size_t>(bytes.size()));

        std::vector<std::string_view> lines;
        for (std::size_t pos = 0; pos < all.size();) {
            const std::size_t end = all.find('\n', pos);
            if (end == std::string_view::npos) return kUiFileError;  // cut short
            lines.push_back(all.substr(pos, end - pos));
            pos = end + 1;
        }
        if (lines.size() < 3 || lines[0] != kMagic) return kUiFileError;
        {
            const std::string expected = "state " + std::to_string(stateIndex) + " panel " +
                                         std::to_string(record->panelNumber) + " layout " +
                                         Fingerprint(*record);
            if (lines[1] != expected) return kUiFileError;
        }
        const auto scopes = Scopes(*record);
        std::vector<ValueRecord> values;
        std::vector<TableRecord> tables;
        std::vector<std::string_view> f;
        std::size_t records = 0;
        bool ended = false;
        auto control = [&](std::string_view scopeText, std::string_view numberText) -> Control* {
            std::size_t s = 0;
            int number = 0;
            if (!Number(scopeText, s) || !Number(numberText, number)) return nullptr;
            if (s >= scopes.size() || scopes[s] == nullptr || number >= kHiddenControls)
                return nullptr;
            auto it = scopes[s]->controls.find(number);
            if (it == scopes[s]->controls.end() || !Saved(it->second)) return nullptr;
            return &it->second;
        };
        for (std::size_t i = 2; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            if (ended) return kUiFileError;  // nothing may follow the end
            if (line.rfind("end ", 0) == 0) {
                std::size_t count = 0;
                if (!Number(line.substr(4), count) || count != records) return kUiFileError;
                ended = true;
            } else if (line.rfind("v ", 0) == 0) {
                std::string_view rest;
                if (!Fields(line.substr(2), 3, f, &rest)) return kUiFileError;
                Control* c = control(f[0], f[1]);
                if (c == nullptr || c->kind == Kind::Table || f[2].size() != 1) return kUiFileError;
                ValueRecord v;
                v.control = c;
                v.type = f[2][0];
                const bool isText = c->kind == Kind::TextInput || c->kind == Kind::TextIndicator ||
                                    c->kind == Kind::TextBox;
                if (v.type == 't') {
                    auto text = Unescape(rest);
                    if (!isText || !text) return kUiFileError;
                    v.text = std::move(*text);
                } else if (v.type == 'i') {
                    if (isText || c->kind == Kind::DoubleInput || !Number(rest, v.integer))
                        return kUiFileError;
                } else if (v.type == 'd') {
                    if (c->kind != Kind::DoubleInput || !Double(rest, v.real)) return kUiFileError;
                } else {
                    return kUiFileError;
                }
                values.push_back(std::move(v));
                ++records;
            } else if (line.rfind("t ", 0) == 0) {
                if (!Fields(line.substr(2), 3, f, nullptr)) return kUiFileError;
                Control* c = control(f[0], f[1]);
                int rows = 0;
                if (c == nullptr || c->kind != Kind::Table || !Number(f[2], rows) || rows < 0 ||
                    rows > kMaxTableRows)
                    return kUiFileError;
                for (auto& t : tables) {
                    if (t.control == c) return kUiFileError;
                }
                const int columns = AsTable(c)->tableModel()->columnCount();
                const auto n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
                tables.push_back(
                    TableRecord{c, rows, std::vector<CellRecord>(n), std::vector<bool>(n, false)});
                ++records;
            } else if (line.rfind("c ", 0) == 0) {
                std::string_view rest;
                if (tables.empty() || !Fields(line.substr(2), 4, f, &rest)) return kUiFileError;
                TableRecord& t = tables.back();
                const int columns = AsTable(t.control)->tableModel()->columnCount();
                int r = 0;
                int col = 0;
                unsigned bg = 0;
                int justify = 0;
                if (!Number(f[0], r) || !Number(f[1], col) || !Number(f[2], bg, 16) ||
                    !Number(f[3], justify))
                    return kUiFileError;
                if (r < 1 || r > t.rows || col < 1 || col > columns || bg > 0xFFFFFF ||
                    justify < 0 || justify > 3)
                    return kUiFileError;
                auto text = Unescape(rest);
                if (!text) return kUiFileError;
                const std::size_t at = static_cast<std::size_t>(r - 1) * columns + (col - 1);
                if (t.seen[at]) return kUiFileError;
                t.seen[at] = true;
                t.cells[at] =
                    CellRecord{CellStyle{bg, static_cast<std::uint8_t>(justify)}, std::move(*text)};
                ++records;
            } else {
                return kUiFileError;
            }
        }
        if (!ended) return kUiFileError;

        // The whole file is sound: apply it, as code changes that raise no events.
        CodeChange guard;
        for (const ValueRecord& v : values) {
            QWidget* w = v.control->widget;
            switch (v.control->kind) {
                case Kind::IntInput: {
                    auto* spin = static_cast<QSpinBox*>(w);
                    spin->setValue(static_cast<int>(
                        std::clamp<long long>(v.integer, spin->minimum(), spin->maximum())));
                    break;
                }
                case Kind::DoubleInput:
                    if (std::isfinite(v.real)) static_cast<QDoubleSpinBox*>(w)->setValue(v.real);
                    break;
                case Kind::Toggle:
                    static_cast<QAbstractButton*>(w)->setChecked(v.integer != 0);
                    break;
                case Kind::Led:
                    static_cast<Led*>(w)->setOn(v.integer != 0);
                    break;
                default:
                    break;  // texts below
            }
        }
        for (const ValueRecord& v : values) {
            if (v.type != 't') continue;
            for (std::size_t s = 0; s < scopes.size(); ++s) {
                if (scopes[s] == nullptr) continue;
                for (auto& [number, c] : scopes[s]->controls) {
                    if (&c != v.control) continue;
                    if (c.kind == Kind::TextBox) {
                        ResetTextBox(scopes[s]->handle, number, v.text.c_str());
                    } else {
                        SetCtrlVal(scopes[s]->handle, number, v.text.c_str());
                    }
                }
            }
        }
        for (const TableRecord& t : tables) {
            TableModel* m = AsTable(t.control)->tableModel();
            const int columns = m->columnCount();
            if (m->rowCount() > t.rows) m->removeStoreRows(t.rows, m->rowCount() - t.rows);
            if (m->rowCount() < t.rows) m->insertStoreRows(m->rowCount(), t.rows - m->rowCount());
            for (int r = 0; r < t.rows; ++r) {
                for (int col = 0; col < columns; ++col) {
                    const CellRecord& cell = t.cells[static_cast<std::size_t>(r) * columns + col];
                    m->setCellText(r, col, cell.text);
                    m->setCellStyle(r, col, cell.style);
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
