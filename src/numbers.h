// The number rules that the scanner and the command line share: integers
// as atol reads them, modulo 65536, and coordinates in plain decimal
// notation, correctly rounded. The per-line fast paths, inline.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "kernels.h"
#include "line_reader.h"

namespace trifacet {

// The white space that atol and atof skip: blank, tab, LF, VT, FF and CR.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

inline constexpr double pow10_exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The sign goes in by an exact product, not by a branch on mixed signs.
inline constexpr double sign_of[2] = {1.0, -1.0};

// ---------------------------------------------------------------------------
// Integers

// atol, then the low 16 bits, byte by byte.
TRIFACET_NOINLINE std::int16_t int16_plain(const char* p, const char* end);

// The same, for text followed by 8 readable bytes: the usual code line
// (blanks, one to seven digits, a line end) from one word.
TRIFACET_ALWAYS_INLINE std::int16_t int16(const char* p, const char* end) {
    if constexpr (kernel::word_at_a_time) {
        static_assert(8 <= line_reader::padding);
        const std::uint64_t w = kernel::load_le64(p);
        const std::uint64_t z = w ^ (0x20 * words::ones);
        const std::uint64_t non_blank = (((z & (0x7f * words::ones)) + 0x7f * words::ones) | z) & (0x80 * words::ones);
        const int lead = non_blank ? std::countr_zero(non_blank) >> 3 : 8;
        if (lead < 8) {
            const std::uint64_t x = (w >> (8 * lead)) ^ (0x30 * words::ones);
            const int nd = words::leading_digits(x);
            if (nd > 0 && lead + nd < 8 && lead + nd < end - p)
                return static_cast<std::int16_t>(static_cast<std::uint16_t>(words::first_digits(x, nd)));
        }
    }
    return int16_plain(p, end);
}

// ---------------------------------------------------------------------------
// Coordinates

// Every coordinate line that the fast paths below do not take; [s, e) must
// be a line of the reader's buffer.
TRIFACET_NOINLINE double coord_other(const char* s, const char* e);

// Where the number of a usual coordinate line lies, from its digit and point
// masks (Mask wide enough for them, with bits above them clear); false for
// any other line.
struct number_shape {
    bool neg;
    unsigned start;  // after the sign
    unsigned nd;     // digits
    unsigned nfrac;  // of them after the point
    bool point;
    unsigned end;    // of the number
    unsigned len;    // of the line
};

template <class Mask>
TRIFACET_ALWAYS_INLINE bool shape_of(const char* s, Mask digits, Mask points, unsigned max_digits,
                                     number_shape& r) {
    r.neg = s[0] == '-';
    r.start = (r.neg || s[0] == '+') ? 1u : 0u;
    // The complement has every bit above the masks set, which ends the count.
    const auto n = static_cast<unsigned>(std::countr_zero(static_cast<Mask>(~((digits | points) >> r.start))));
    r.end = r.start + n;
    const auto point = static_cast<unsigned>((points >> r.start) & ((Mask{1} << n) - 1));
    const unsigned tail = s[r.end] == '\r' ? 2u : 1u;
    r.point = point != 0;
    r.nd = n - (r.point ? 1u : 0u);
    // At most one point; 1 to max_digits digits; then the line end.
    if ((point & (point - 1)) != 0 || r.nd - 1 >= max_digits || s[r.end + tail - 1] != '\n') return false;
    r.nfrac = r.point ? n - 1 - static_cast<unsigned>(std::countr_zero(point)) : 0u;
    r.len = r.end + tail;
    return true;
}

// How far from the start of a line the coordinate fast paths read at most,
// and how far before it.
inline constexpr std::size_t usual_coord_reach = 18;  // masks of 16, then the line end
inline constexpr std::size_t long_coord_reach = 40;   // masks of 32, the line end, words of digits
inline constexpr std::size_t coord_reach_before = 16;
static_assert(usual_coord_reach - 1 <= line_reader::padding && long_coord_reach - 1 <= line_reader::padding);
static_assert(coord_reach_before <= line_reader::padding_before);

// The usual coordinate line: an optional sign, 1 to 15 digits with at most
// one point, then LF or CR LF. Gives the line's length, or 0 for any other
// line (then v is unspecified).
TRIFACET_ALWAYS_INLINE std::ptrdiff_t usual_coord(const char* s, double& v) {
    number_shape r;
    if (!shape_of(s, kernel::digit_mask16(s), kernel::point_mask16(s), 15u, r)) return 0;
    const unsigned nd = r.nd, nfrac = r.nfrac;
    const std::uint64_t m = kernel::number_value15(s + r.end, nd, nfrac, r.point);
    // m < 10^15 and 10^nfrac are exact doubles: one rounding.
    v = static_cast<double>(static_cast<std::int64_t>(m)) / pow10_exact[nfrac] * sign_of[r.neg];
    return r.len;
}

// usual_coord for numbers of up to 19 digits, as shortest round-trip output
// writes them; 0 where there is no 128-bit arithmetic. Rarer, so out of
// line.
TRIFACET_NOINLINE std::ptrdiff_t long_coord(const char* s, double& v);

// A whole coordinate line [s, e) of the reader's buffer, as atof reads it.
TRIFACET_ALWAYS_INLINE double coord_line(const char* s, const char* e) {
    if constexpr (kernel::word_at_a_time) {
        double v = 0.0;
        if (usual_coord(s, v) == e - s) return v;
    }
    return coord_other(s, e);
}

}  // namespace trifacet
