// The words and numbers of the text formats.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "mesh.h"

namespace trifacet_view {

// Reads [p, e) as strtod does: from_chars leaves v as it was when out of
// range.
void out_of_range(const char* p, const char* e, double& v);

// The number at the start of [p, e) (a + before it allowed, as +INF has
// it), beyond the range of a double infinite or 0 as strtod reads it; the
// end of the number, or nullptr when there is none.
// Inline: the RAW reader calls it nine times a triangle.
inline const char* parse_number(const char* p, const char* e, double& v) {
    if (p != e && *p == '+') ++p;
    if (p == e || *p == ' ' || *p == '+' || *p == '\t') return nullptr;
    const auto r = std::from_chars(p, e, v);
    if (r.ec == std::errc::invalid_argument || r.ptr == p) return nullptr;
    if (r.ec == std::errc::result_out_of_range) out_of_range(p, r.ptr, v);
    return r.ptr;
}

// The next word of rest, blanks (spaces, tabs) skipped; false when none is
// left.
bool next_word(std::string_view& rest, std::string_view& word);

// The next three words of rest as the numbers of a corner.
bool next_corner(std::string_view& rest, vec& v);

// The whole word as a number or an integer.
bool to_number(std::string_view word, double& v);
bool to_integer(std::string_view word, std::int64_t& v);

// The word in double quotes for a message, control bytes as \xHH and at
// most 40 bytes of it.
std::string quoted(std::string_view word);

// Whether word is lower (all lower case) in any case.
bool same_word(std::string_view word, std::string_view lower);

}  // namespace trifacet_view
