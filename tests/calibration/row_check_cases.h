#pragma once
// What a user sees after typing one text into an otherwise empty row: shared by the test of the
// check itself and the test through the real table.

#include <string>
#include <vector>

namespace caltest {

struct TypedCase {
    int column;  // 1 counts, 2 water content
    std::string typed;
    std::string shown;  // the cell's text afterwards
    int colour;         // the cell's colour afterwards
};

inline const std::vector<TypedCase>& typed_cases() {
    static const std::vector<TypedCase> cases = {
        {1, "123456", "12345", 0xFFFFFF},  // cut to five characters
        {1, "0", "0", 0xFFFFFF},          {1, "812", "812", 0xFFFFFF},
        {1, "-7", "0", 0xFF0000},  // corrected, but judged as typed
        {1, "12a", "12a", 0xFF0000},      {1, "1.5", "1.5", 0xFF0000},  // counts take no point
        {1, " 12", " 12", 0xFF0000},      {2, "12,5", "12.5", 0xFFFFFF},
        {2, "12,345", "12.34", 0xFFFFFF},  // cut first, then the comma becomes a point
        {2, "1.2.3", "1.2.3", 0xFF0000},  {2, "150", "100.0", 0xFFFFFF},
        {2, "100", "100", 0xFFFFFF},  // the bounds themselves stay as typed
        {2, "100.5", "100.0", 0xFFFFFF},  {2, "0", "0", 0xFFFFFF},
        {2, "-3", "0.0", 0xFF0000},       {2, "99.999", "99.99", 0xFFFFFF},
        {2, ".", ".", 0xFFFFFF},  // a point alone passes
        {2, "5%", "5%", 0xFF0000},        {2, "1,2,3", "1.2.3", 0xFF0000},
    };
    return cases;
}

}  // namespace caltest
