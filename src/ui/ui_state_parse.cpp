// Reading and writing the panel-state text. No widgets here: ui_state.cpp gathers the records
// from the panel and applies them.
#include "ui/ui_state_parse.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace solvanti::ui {
namespace {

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

// from_chars rather than strtod: the application sets the user's locale, and a file written
// under one decimal separator must read back under another.
bool Double(std::string_view s, double& value) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

std::string DoubleText(double value) {
    char buf[40];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

// Length of one UTF-8 sequence starting at text[i], or 0 when it is not valid there.
std::size_t SequenceAt(std::string_view text, std::size_t i, std::uint32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = b(0);
    std::size_t n = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

}  // namespace

bool TextFits(std::string_view text, std::size_t max_bytes, std::size_t max_units) {
    if (text.size() > max_bytes) return false;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t n = SequenceAt(text, i, cp);
        if (n == 0) return false;
        units += cp >= 0x10000 ? 2 : 1;
        i += n;
    }
    return max_units == 0 || units <= max_units;
}

std::string CutToFit(std::string_view text, std::size_t max_bytes, std::size_t max_units) {
    std::string out;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        std::size_t n = SequenceAt(text, i, cp);
        const bool valid = n != 0;
        if (!valid) n = 1;  // a stray byte becomes U+FFFD, as Qt shows it
        const std::size_t bytes = valid ? n : 3;
        const std::size_t u = valid && cp >= 0x10000 ? 2 : 1;
        if (out.size() + bytes > max_bytes || (max_units != 0 && units + u > max_units)) break;
        if (valid) {
            out.append(text.substr(i, n));
        } else {
            out += "\xEF\xBF\xBD";
        }
        units += u;
        i += n;
    }
    return out;
}

std::string EscapeStateText(std::string_view text) {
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

std::optional<std::string> UnescapeStateText(std::string_view text) {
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

// "state <index> panel <number>": the part of the header that names what the file is for. The
// layout fingerprint after it changes with every build that adds a control; a file from an
// older build is still this panel's, and is matched control by control.
static std::string_view HeaderIdentity(std::string_view header) {
    const std::size_t at = header.find(" layout ");
    return at == std::string_view::npos ? header : header.substr(0, at);
}

std::optional<std::vector<StateRecord>> ParsePanelState(std::string_view all,
                                                        const StateLayout& layout) {
    if (all.size() > kPanelStateMaxFileBytes) return std::nullopt;
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < all.size();) {
        const std::size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        if (end - pos > kPanelStateMaxLineBytes) return std::nullopt;
        lines.push_back(all.substr(pos, end - pos));
        pos = end + 1;
    }
    if (lines.size() < 3 || lines[0] != kPanelStateMagic) return std::nullopt;
    const std::string_view identity = HeaderIdentity(layout.header);
    if (lines[1] != layout.header &&
        !(lines[1].rfind(identity, 0) == 0 &&
          lines[1].substr(identity.size()).rfind(" layout ", 0) == 0)) {
        return std::nullopt;
    }

    std::vector<StateRecord> records;
    // Cells belong to the table declared last, even after value lines in between.
    std::size_t table = 0;   // index in records + 1; 0 before the first table
    bool skipping = false;   // the table declared last is not restored: its cells are passed over
    std::vector<bool> seen;  // the cells of that table given so far
    std::vector<std::size_t> dropped;  // tables with a cell that does not fit: not restored
    std::vector<std::string_view> f;
    std::size_t lineRecords = 0;
    bool ended = false;
    auto slot = [&](std::string_view scopeText, std::string_view numberText, std::size_t& scope,
                    int& number, bool& wellFormed) -> const StateLayout::Slot* {
        wellFormed = Number(scopeText, scope) && Number(numberText, number);
        if (!wellFormed) return nullptr;
        auto it = layout.controls.find({scope, number});
        return it == layout.controls.end() ? nullptr : &it->second;
    };
    // A line that cannot be read at all means a damaged file: nothing of it is restored. A line
    // that reads well but does not fit this panel (a control that is gone, a value outside what
    // the control allows now) is passed over, and the rest of the file still counts.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (ended) return std::nullopt;  // nothing may follow the end
        if (line.rfind("end ", 0) == 0) {
            std::size_t count = 0;
            if (!Number(line.substr(4), count) || count != lineRecords) return std::nullopt;
            ended = true;
        } else if (line.rfind("v ", 0) == 0) {
            std::string_view rest;
            if (!Fields(line.substr(2), 3, f, &rest) || f[2].size() != 1) return std::nullopt;
            ++lineRecords;
            StateRecord v;
            bool wellFormed = false;
            const StateLayout::Slot* s = slot(f[0], f[1], v.scope, v.control, wellFormed);
            if (!wellFormed) return std::nullopt;
            if (s == nullptr || s->kind == StateKind::Table) continue;
            v.kind = s->kind;
            const char type = f[2][0];
            if (type == 't') {
                auto text = UnescapeStateText(rest);
                if (s->kind != StateKind::Text || !text ||
                    !TextFits(*text, s->max_text_bytes, s->max_text_units))
                    continue;
                v.text = std::move(*text);
            } else if (type == 'i') {
                if (s->kind != StateKind::Int || !Number(rest, v.integer) ||
                    v.integer < s->min_int || v.integer > s->max_int)
                    continue;
            } else if (type == 'd') {
                // NaN fails both comparisons; infinities lie outside every range we give.
                if (s->kind != StateKind::Double || !Double(rest, v.real) ||
                    !(v.real >= s->min_real && v.real <= s->max_real))
                    continue;
            } else {
                return std::nullopt;
            }
            records.push_back(std::move(v));
        } else if (line.rfind("t ", 0) == 0) {
            if (!Fields(line.substr(2), 3, f, nullptr)) return std::nullopt;
            ++lineRecords;
            StateRecord t;
            t.kind = StateKind::Table;
            bool wellFormed = false;
            const StateLayout::Slot* s = slot(f[0], f[1], t.scope, t.control, wellFormed);
            if (!wellFormed || !Number(f[2], t.rows)) return std::nullopt;
            table = 0;
            skipping = true;
            // A fixed table keeps the rows its panel file gives: no more (a count of 100000
            // would cost a minute at start) and no fewer (the setting names would go).
            if (s == nullptr || s->kind != StateKind::Table || s->columns < 1 || t.rows != s->rows)
                continue;
            bool twice = false;
            for (const StateRecord& r : records) {
                twice = twice || (r.kind == StateKind::Table && r.scope == t.scope &&
                                  r.control == t.control);
            }
            if (twice) continue;
            t.columns = s->columns;
            const auto n = static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.columns);
            t.cells.resize(n);
            records.push_back(std::move(t));
            table = records.size();
            skipping = false;
            seen.assign(n, false);
        } else if (line.rfind("c ", 0) == 0) {
            std::string_view rest;
            if ((table == 0 && !skipping) || !Fields(line.substr(2), 4, f, &rest))
                return std::nullopt;
            int r = 0;
            int col = 0;
            unsigned bg = 0;
            int justify = 0;
            if (!Number(f[0], r) || !Number(f[1], col) || !Number(f[2], bg, 16) ||
                !Number(f[3], justify))
                return std::nullopt;
            ++lineRecords;
            if (skipping) continue;
            StateRecord* lastTable = &records[table - 1];
            const StateLayout::Slot& tableSlot =
                layout.controls.at({lastTable->scope, lastTable->control});
            auto text = UnescapeStateText(rest);
            std::size_t at = 0;
            bool fits = r >= 1 && r <= lastTable->rows && col >= 1 && col <= lastTable->columns &&
                        bg <= 0xFFFFFF && justify >= 0 && justify <= 3 && text &&
                        TextFits(*text, tableSlot.max_text_bytes, 0);
            if (fits) {
                at =
                    static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(lastTable->columns) +
                    static_cast<std::size_t>(col - 1);
                fits = !seen[at];
            }
            // A table comes back whole or not at all: half a calibration curve is worse than
            // the panel file's empty one.
            if (!fits) {
                dropped.push_back(table - 1);
                skipping = true;
                continue;
            }
            seen[at] = true;
            lastTable->cells[at] = StateCell{static_cast<std::uint32_t>(bg),
                                             static_cast<std::uint8_t>(justify), std::move(*text)};
        } else {
            return std::nullopt;
        }
    }
    if (!ended) return std::nullopt;
    std::vector<StateRecord> kept;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (std::find(dropped.begin(), dropped.end(), i) == dropped.end()) {
            kept.push_back(std::move(records[i]));
        }
    }
    return kept;
}

std::string WritePanelState(std::string_view header, const std::vector<StateRecord>& records) {
    std::string out;
    out += kPanelStateMagic;
    out += "\n";
    out += header;
    out += "\n";
    std::size_t lineRecords = 0;
    for (const StateRecord& r : records) {
        const std::string where = std::to_string(r.scope) + " " + std::to_string(r.control);
        switch (r.kind) {
            case StateKind::Int:
                out += "v " + where + " i " + std::to_string(r.integer) + "\n";
                break;
            case StateKind::Double:
                out += "v " + where + " d " + DoubleText(r.real) + "\n";
                break;
            case StateKind::Text:
                out += "v " + where + " t " + EscapeStateText(r.text) + "\n";
                break;
            case StateKind::Table: {
                out += "t " + where + " " + std::to_string(r.rows) + "\n";
                const int columns = r.columns > 0 ? r.columns : 1;
                for (std::size_t i = 0; i < r.cells.size(); ++i) {
                    const StateCell& cell = r.cells[i];
                    char head[64];
                    std::snprintf(head, sizeof head, "c %zu %zu %06X %d ",
                                  i / static_cast<std::size_t>(columns) + 1,
                                  i % static_cast<std::size_t>(columns) + 1,
                                  static_cast<unsigned>(cell.background), cell.justify);
                    out += head;
                    out += EscapeStateText(cell.text);
                    out += "\n";
                    ++lineRecords;
                }
                break;
            }
        }
        ++lineRecords;
    }
    out += "end " + std::to_string(lineRecords) + "\n";
    return out;
}

}  // namespace solvanti::ui
