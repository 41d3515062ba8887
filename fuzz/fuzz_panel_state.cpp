// Fuzzes the panel-state reader (ParsePanelState) on file bytes, for a panel with a control of
// every kind the file keeps: it must never crash, and a file it accepts must write back
// (WritePanelState) to a file within the loader's size cap that it accepts again, with the same
// records, and that writes back to the very same bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "line_schedule.h"
#include "ui/ui_state_parse.h"

namespace {

using solvanti::ui::StateKind;
using solvanti::ui::StateLayout;
using solvanti::ui::StateRecord;

// Shaped like the main window: numbers, a double, texts and tables on the panel and two pages.
const StateLayout& layout() {
    static const StateLayout l = [] {
        StateLayout s;
        s.header = "state 1 panel 2 layout 0123456789abcdef";
        StateLayout::Slot number{StateKind::Int};
        number.min_int = -5;
        number.max_int = 1000;
        StateLayout::Slot toggle{StateKind::Int};
        toggle.max_int = 1;
        StateLayout::Slot real{StateKind::Double};
        real.min_real = -1e6;
        real.max_real = 1e6;
        StateLayout::Slot input{StateKind::Text};
        input.max_text_units = 8;
        StateLayout::Slot box{StateKind::Text};
        box.max_text_bytes = solvanti::ui::kPanelStateMaxTextBoxBytes;
        StateLayout::Slot settings{StateKind::Table, 2, 5};
        StateLayout::Slot curve{StateKind::Table, 1, 15};
        s.controls[{0, 3}] = number;
        s.controls[{0, 4}] = input;
        s.controls[{0, 9}] = toggle;
        s.controls[{1, 2}] = settings;
        s.controls[{1, 5}] = real;
        s.controls[{1, 6}] = box;
        s.controls[{2, 7}] = curve;
        s.controls[{2, 8}] = number;
        return s;
    }();
    return l;
}

bool same_double(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    }
    return std::memcmp(&a, &b, sizeof a) == 0;  // tells -0 from 0
}

bool same(const StateRecord& a, const StateRecord& b) {
    return a.scope == b.scope && a.control == b.control && a.kind == b.kind &&
           a.integer == b.integer && same_double(a.real, b.real) && a.text == b.text &&
           a.rows == b.rows && a.columns == b.columns && a.cells == b.cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const auto first = solvanti::ui::ParsePanelState(file, layout());
    if (!first) return 0;

    const std::string written = solvanti::ui::WritePanelState(layout().header, *first);
    fuzz::check(written.size() <= solvanti::ui::kPanelStateMaxFileBytes,
                "an accepted file writes back beyond the size cap");
    const auto second = solvanti::ui::ParsePanelState(written, layout());
    fuzz::check(second.has_value(), "the written file is refused");
    fuzz::check(second->size() == first->size(), "the written file has other records");
    for (std::size_t i = 0; i < first->size(); ++i) {
        fuzz::check(same((*first)[i], (*second)[i]), "a record changed on the way back");
    }
    fuzz::check(solvanti::ui::WritePanelState(layout().header, *second) == written,
                "writing is not stable");
    return 0;
}
