// The generated text tables: Unicode simple case folding and the code pages
// of older drawings (tools/gen_text_tables.py writes them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace trifacet::entities {

struct fold_pair {
    std::uint32_t from, to;
};
// Sorted by from.
extern const fold_pair case_folding[];
extern const std::size_t case_folding_size;

// Pairs of a double-byte code page: the code point of (lead, trail), 0 for
// none, row after row.
struct double_byte_page {
    const std::uint16_t* pairs;
    std::uint8_t lead_lo, lead_hi, trail_lo, trail_hi;
};

struct code_page_entry {
    const char* name;            // as $DWGCODEPAGE gives it, lower case, '_' for '-'
    const std::uint16_t* high;   // bytes 0x80 to 0xff: a code point, 0 for none, 0xffff for a lead byte
    const double_byte_page* pairs;  // double-byte pages only
};
extern const code_page_entry code_pages[];
extern const std::size_t code_pages_size;
// The pages of the \M+n escapes, by n (1 to 5; 0 is none).
extern const code_page_entry escape_pages[6];

}  // namespace trifacet::entities
