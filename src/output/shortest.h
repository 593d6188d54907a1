// The numbers of the text formats: a double (or a float) as the shortest
// text that reads back as the same value, exactly as std::to_chars writes
// it. Fast paths for the numbers drawings hold, std::to_chars for the rest.
#pragma once

#include <cstddef>

namespace trifacet {

// The longest text (a double's "-2.2250738585072014e-308").
inline constexpr std::size_t max_shortest = 24;
// What a call may write at out, beyond the text too: whole words of digits.
inline constexpr std::size_t shortest_room = 48;

// Writes v as std::to_chars(out, out + n, v) does (infinities and NaNs as
// "inf", "-inf", "nan", "-nan"); returns the end of the text. out needs
// shortest_room bytes.
char* put_shortest(char* out, double v);
char* put_shortest(char* out, float v);

// The same by std::to_chars alone: the twin of the fast paths.
char* put_shortest_exact(char* out, double v);
char* put_shortest_exact(char* out, float v);

}  // namespace trifacet
