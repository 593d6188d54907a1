// What marks a file as a DXF drawing: the sentinel of a binary drawing, and
// the lines that a text drawing's first bytes hold.
#pragma once

#include <cstddef>

namespace trifacet {

// How much of a file the test below needs at most.
inline constexpr std::size_t drawing_head = 4096;

// Whether a binary DXF drawing begins with these bytes.
bool is_binary_dxf(const char* head, std::size_t n);

// Whether the first n bytes of a file (at most drawing_head; whole: the file
// ends there) are those of a DXF drawing: the binary sentinel, or a line
// that is SECTION or begins with 3DFACE, blanks before it and a CR before
// its LF allowed. RAW files hold only numbers.
bool looks_like_drawing(const char* head, std::size_t n, bool whole);

}  // namespace trifacet
