// The DXF face scanner: the line reader, coordinate conversion and read_face.
#include <bit>
#include <cfloat>
#include <charconv>
#include <iterator>
#include <limits>
#include <system_error>

#include "face.h"

namespace trifacet {

// ---------------------------------------------------------------------------
// Line reader

namespace {

bool read_stream(void* ctx, char* data, std::size_t n, std::size_t& got) {
    auto* const f = static_cast<std::FILE*>(ctx);
    got = std::fread(data, 1, n, f);
    return std::ferror(f) == 0;
}

}  // namespace

line_reader::line_reader(std::FILE* f, std::size_t block) : line_reader(read_stream, f, block) {}

line_reader::line_reader(source_fn source, void* ctx, std::size_t block)
    : source_(source), ctx_(ctx), block_(block < max_line ? max_line : block) {
    // Room in front of the block for the unfinished tail of the last one,
    // and padding on both sides: parsers read whole words around a line.
    buf_.reset(new char[padding + max_line + block_ + padding]());
    pos_ = end_ = buf_.get() + padding;
}

line_reader::line_reader(const char* data, std::size_t size, std::size_t block)
    : line_reader(nullptr, nullptr, block) {
    data_ = data;
    data_end_ = data + size;
}

const char* line_reader::long_line_end(const char* p) {
    for (std::size_t i = 16; i < max_line; i += 16) {
        if (const unsigned m = lf_mask16(p + i)) {
            const std::size_t lf = i + static_cast<std::size_t>(std::countr_zero(m));
            return p + (lf < max_line ? lf + 1 : max_line);
        }
    }
    return p + max_line;  // the next 79 characters of a long line
}

// Near the end of the data in hand: find the line with memchr, reading more
// of the input when needed.
bool line_reader::next_slow() {
    for (;;) {
        const std::size_t avail = static_cast<std::size_t>(end_ - pos_);
        const std::size_t n = avail < max_line ? avail : max_line;
        if (const void* nl = std::memchr(pos_, '\n', n)) {
            take(static_cast<const char*>(nl) + 1);
            break;
        }
        if (n == max_line) {
            take(pos_ + max_line);
            break;
        }
        if (eof_) {
            // A failed read yields no line, as fgets gives none; a last line
            // without LF is handed out whole.
            if (avail == 0 || error_) {
                pos_ = end_;  // and so for every later call
                return false;
            }
            take(end_);
            break;
        }
        // Fewer than 79 bytes and no LF left: keep them and read on.
        char* base = buf_.get() + padding;
        std::memmove(base, pos_, avail);
        std::size_t got = 0;
        if (source_) {
            if (!source_(ctx_, base + avail, block_, got)) error_ = true;
        } else {
            const auto left = static_cast<std::size_t>(data_end_ - data_);
            got = left < block_ ? left : block_;
            if (got) std::memcpy(base + avail, data_, got);
            data_ += got;
        }
        eof_ = error_ || got < block_;
        pos_ = base;
        end_ = base + avail + got;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Coordinates

namespace {

// The white space that atol and atof skip: blank, tab, LF, VT, FF and CR.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

constexpr double pow10_exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::uint64_t pow10_int[] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};

constexpr std::uint64_t pow10_u64[] = {1u,
                                       10u,
                                       100u,
                                       1000u,
                                       10000u,
                                       100000u,
                                       1000000u,
                                       10000000u,
                                       100000000u,
                                       1000000000u,
                                       10000000000u,
                                       100000000000u,
                                       1000000000000u,
                                       10000000000000u,
                                       100000000000000u,
                                       1000000000000000u,
                                       10000000000000000u,
                                       100000000000000000u,
                                       1000000000000000000u,
                                       10000000000000000000u};

// Larger exponents than this make every nonzero mantissa overflow or
// underflow; clamping keeps the arithmetic in range.
constexpr int exponent_clamp = 100000;

constexpr std::uint64_t ones = 0x0101010101010101u;

// Digits of x = bytes ^ '0' in its low bytes: how many lead (0 to 8).
inline int leading_digits(std::uint64_t x) {
    const std::uint64_t non_digit =
        (((x & (0x7f * ones)) + 0x76 * ones) | x) & (0x80 * ones);
    return non_digit ? std::countr_zero(non_digit) >> 3 : 8;
}

// The value of eight digit values, the first in the lowest byte.
inline std::uint64_t eight_digits(std::uint64_t x) {
    x = x * 10 + (x >> 8);
    x = (((x & 0x000000ff000000ffu) * (100 + (1000000ull << 32))) +
         (((x >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32)))) >> 32;
    return x & 0xffffffffu;
}

// The value of the first n (1 to 8) digit values of x.
inline std::uint64_t first_digits(std::uint64_t x, int n) {
    if (n <= 4) {
        // Half the work for short runs: four digit values in 32 bits.
        std::uint32_t y = static_cast<std::uint32_t>(x << (8 * (4 - n)));
        y = y * 10 + (y >> 8);
        return (((y & 0x00ff00ffu) * (1u + (100u << 16))) >> 16) & 0xffffu;
    }
    return eight_digits(x << (8 * (8 - n)));
}

// Appends the run of digits from q to at most end to m (which wraps after 19
// digits: the caller then takes the slow path) and returns how many there
// were. Needs line_reader::padding readable bytes after end.
inline int digit_run(const char*& q, const char* end, std::uint64_t& m) {
    int count = 0;
    if constexpr (word_at_a_time) {
        for (;;) {
            std::uint64_t w;
            std::memcpy(&w, q, 8);
            const std::uint64_t x = w ^ (0x30 * ones);
            int n = leading_digits(x);
            if (n > end - q) n = static_cast<int>(end - q);
            if (n == 0) return count;
            m = m * pow10_int[n] + first_digits(x, n);
            q += n;
            count += n;
            if (n < 8) return count;
        }
    }
    while (q < end && is_digit(*q)) {
        m = m * 10 + static_cast<std::uint64_t>(*q - '0');
        ++q;
        ++count;
    }
    return count;
}

// The exact conversion for what the fast path does not cover: long
// mantissas and large exponents.
double parse_slow(const char* digits, const char* mant_end, const char* end, int nint, int exp) {
    double v = 0.0;
    const auto r = std::from_chars(digits, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // The power of ten of the leading digit tells overflow from underflow.
        int lead = nint;
        for (const char* d = digits; d < mant_end && (*d == '0' || *d == '.'); ++d)
            if (*d == '0') --lead;
        v = lead + exp > 0 ? DBL_MAX : 0.0;
    }
    return v;
}

#if defined(__SIZEOF_INT128__)
// m / 10^q correctly rounded, ties to even, for 2^53 < m < 2^64 and q from 0
// to 19, by one exact division of 128-bit integers: the quotient has 54 or
// more bits, the remainder tells whether anything is left below them.
double long_mantissa(std::uint64_t m, int q) {
    using u128 = unsigned __int128;
    const std::uint64_t d = pow10_u64[q];
    const int bits_m = 64 - std::countl_zero(m);
    const int bits_d = 64 - std::countl_zero(d);
    // m * 2^s < 2^(55 + bits_d) <= 2^119.
    const int s = bits_m - bits_d >= 55 ? 0 : 55 - (bits_m - bits_d);
    const u128 num = static_cast<u128>(m) << s;
    const auto quot = static_cast<std::uint64_t>(num / d);
    const bool rest = num - static_cast<u128>(quot) * d != 0;
    const int k = 64 - std::countl_zero(quot) - 53;  // at least 1
    std::uint64_t mant = quot >> k;
    const std::uint64_t below = quot & ((std::uint64_t{1} << k) - 1);
    const std::uint64_t half = std::uint64_t{1} << (k - 1);
    if (below > half || (below == half && (rest || (mant & 1) != 0))) ++mant;
    int e2 = k - s;  // the value is mant * 2^e2
    if (mant == std::uint64_t{1} << 53) {
        mant >>= 1;
        ++e2;
    }
    // A normal double: 2^52 <= mant < 2^53.
    const auto biased = static_cast<std::uint64_t>(e2 + 52 + 1023);
    return std::bit_cast<double>(biased << 52 | (mant & ((std::uint64_t{1} << 52) - 1)));
}
#endif

// Coordinates, for text followed by line_reader::padding readable bytes.
TRIFACET_ALWAYS_INLINE double coord(const char* p, const char* end) {
    while (p < end && is_space(*p)) ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
        if (end - p >= 3 && (*p == 'I' || *p == 'N')) {
            if (std::memcmp(p, "INF", 3) == 0) {
                constexpr double inf = std::numeric_limits<double>::infinity();
                return neg ? -inf : inf;
            }
            if (std::memcmp(p, "NAN", 3) == 0) {
                constexpr double nan = std::numeric_limits<double>::quiet_NaN();
                return neg ? -nan : nan;
            }
        }
    }

    if constexpr (word_at_a_time) {
        // The usual coordinate: up to seven digits, a point and up to seven
        // decimals, no exponent, ended inside the line. One word each.
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t x = w ^ (0x30 * ones);
        const int n1 = leading_digits(x);
        if (n1 > 0 && n1 < 8 && n1 < end - p) {
            std::uint64_t m = first_digits(x, n1);
            const char* q = p + n1;
            int n2 = 0;
            if (*q == '.') {
                ++q;
                std::memcpy(&w, q, 8);
                const std::uint64_t x2 = w ^ (0x30 * ones);
                n2 = leading_digits(x2);
                if (n2 == 8 || n2 >= end - q) n2 = -1;  // long, or cut by the line end
                if (n2 > 0) m = m * pow10_int[n2] + first_digits(x2, n2);
                q += n2;
            }
            if (n2 >= 0 && *q != 'E' && *q != 'e') {
                // m < 10^14 and 10^n2 are exact doubles: one rounding. (A
                // signed m converts in one instruction.)
                const double v = static_cast<double>(static_cast<std::int64_t>(m)) / pow10_exact[n2];
                return neg ? -v : v;
            }
        }
    }

    // Anything else: the mantissa's digits in one integer while they fit.
    const char* const digits = p;
    std::uint64_t m = 0;
    const int nint = digit_run(p, end, m);
    int nfrac = 0;
    if (p < end && *p == '.') {
        ++p;
        nfrac = digit_run(p, end, m);
    }
    if (nint + nfrac == 0) return 0.0;
    const char* const mant_end = p;

    // Exponent: only when at least one digit follows the E and its sign.
    int exp = 0;
    if (p < end && (*p == 'E' || *p == 'e')) {
        const char* q = p + 1;
        bool eneg = false;
        if (q < end && (*q == '+' || *q == '-')) {
            eneg = *q == '-';
            ++q;
        }
        if (q < end && is_digit(*q)) {
            while (q < end && is_digit(*q)) {
                if (exp < exponent_clamp) exp = exp * 10 + (*q - '0');
                ++q;
            }
            if (eneg) exp = -exp;
            p = q;
        }
    }

    double v;
    const int e10 = exp - nfrac;
    if (nint + nfrac <= 19 && m <= (std::uint64_t{1} << 53) && e10 >= -22 && e10 <= 22) {
        // m and 10^|e10| are exact doubles, so one rounded operation gives
        // the correctly rounded result.
        const double dm = static_cast<double>(static_cast<std::int64_t>(m));
        v = e10 < 0 ? dm / pow10_exact[-e10] : dm * pow10_exact[e10];
    } else if (nint + nfrac <= 19 && m == 0) {
        v = 0.0;
#if defined(__SIZEOF_INT128__)
    } else if (nint + nfrac <= 19 && e10 >= -19 && e10 <= 0) {
        // The long mantissas that shortest round-trip output gives.
        v = long_mantissa(m, -e10);
#endif
    } else {
        v = parse_slow(digits, mant_end, p, nint, exp);
    }
    return neg ? -v : v;
}

#if !defined(TRIFACET_SSE2)
// Bit i set: p[i] is a digit; p[0, 16) must be readable.
TRIFACET_ALWAYS_INLINE unsigned digit_mask16(const char* p) {
    unsigned m = 0;
    for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(is_digit(p[i])) << i;
    return m;
}
#endif

// The sign goes in by an exact product, not by a branch on mixed signs.
constexpr double sign_of[2] = {1.0, -1.0};

#if defined(TRIFACET_SSE2)
// Bit i set: p[i] is a digit; p[0, 16) must be readable.
TRIFACET_ALWAYS_INLINE unsigned digit_mask16(const char* p) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // '0' to '9' moved to the lowest ten signed byte values.
    const __m128i low = _mm_add_epi8(text, _mm_set1_epi8(static_cast<char>(-128 - '0')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(low, _mm_set1_epi8(-128 + 10))));
}

// Bit i set: p[i] is a point.
TRIFACET_ALWAYS_INLINE unsigned point_mask16(const char* p) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8('.'))));
}

// The value of the n digits at p, n up to 19.
inline std::uint64_t digits_value(const char* p, unsigned n) {
    std::uint64_t m = 0;
    std::uint64_t w;
    for (; n >= 8; n -= 8, p += 8) {
        std::memcpy(&w, p, 8);
        m = m * 100000000u + eight_digits(w ^ (0x30 * ones));
    }
    if (n > 0) {
        std::memcpy(&w, p, 8);
        m = m * pow10_int[n] + first_digits(w ^ (0x30 * ones), static_cast<int>(n));
    }
    return m;
}

// Bytes 0 to k - 1 set, for k from 0 to 16.
TRIFACET_ALWAYS_INLINE __m128i mask_first(unsigned k) {
    static constexpr unsigned char window[32] = {
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 - k));
}
#endif

#if defined(TRIFACET_SSE2)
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

// usual_coord for numbers of up to 19 digits, as shortest round-trip output
// writes them; the same readable bytes around s.
std::ptrdiff_t long_coord(const char* s, double& v) {
#if defined(__SIZEOF_INT128__)
    const std::uint64_t digits = digit_mask16(s) | std::uint64_t{digit_mask16(s + 16)} << 16;
    const std::uint64_t points = point_mask16(s) | std::uint64_t{point_mask16(s + 16)} << 16;
    number_shape r;
    if (!shape_of(s, digits, points, 19u, r)) return 0;
    const unsigned start = r.start, nd = r.nd, nfrac = r.nfrac;
    const unsigned nint = nd - nfrac;
    std::uint64_t m = digits_value(s + start, nint);
    if (nfrac > 0) m = m * pow10_u64[nfrac] + digits_value(s + start + nint + 1, nfrac);
    const double a = m <= std::uint64_t{1} << 53
                         ? static_cast<double>(static_cast<std::int64_t>(m)) / pow10_exact[nfrac]
                         : long_mantissa(m, static_cast<int>(nfrac));
    v = a * sign_of[r.neg];
    return r.len;
#else
    (void)s;
    (void)v;
    return 0;
#endif
}
#endif

// The usual coordinate line: an optional sign, digits with at most one
// point, then LF or CR LF; up to 19 digits (on the word path without SSE2,
// one to seven and up to seven decimals). Read from masks of 32 bytes;
// s[-16, 34) must be readable, as it is in the reader's buffer. Gives the
// line's length, or 0 for any other line (then v is unspecified).
TRIFACET_ALWAYS_INLINE std::ptrdiff_t usual_coord(const char* s, double& v) {
#if defined(TRIFACET_SSE2)
    number_shape r;
    if (!shape_of(s, digit_mask16(s), point_mask16(s), 15u, r)) return 0;
    const unsigned nd = r.nd, nfrac = r.nfrac;
    // The digits without the point, right-aligned in 16 bytes: from the
    // bytes that end at the line end, and before the point from those that
    // end one earlier. Then their value, two digits, four, eight at a time.
    const char* const e = s + r.end;
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e - 16));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e - 17));
    const __m128i shifted = mask_first(r.point ? 16 - nfrac : 0);
    const __m128i joined = _mm_or_si128(_mm_and_si128(shifted, before), _mm_andnot_si128(shifted, here));
    const __m128i values = _mm_andnot_si128(mask_first(16 - nd), _mm_sub_epi8(joined, _mm_set1_epi8('0')));
    const __m128i zero = _mm_setzero_si128();
    const __m128i tens = _mm_set1_epi32(10 << 0 | 1 << 16);
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(values, zero), tens),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(values, zero), tens));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(100 | 1 << 16));
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32(10000 | 1 << 16));
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
    const std::uint64_t m = (both & 0xffffffffu) * 100000000u + (both >> 32);
    // m < 10^15 and 10^nfrac are exact doubles: one rounding.
    v = static_cast<double>(static_cast<std::int64_t>(m)) / pow10_exact[nfrac] * sign_of[r.neg];
    return r.len;
#else
    const bool neg = s[0] == '-';
    const unsigned start = (neg || s[0] == '+') ? 1u : 0u;
    const unsigned digits = digit_mask16(s);
    // The complement has every bit from 16 up set: the counts end there.
    const auto n1 = static_cast<unsigned>(std::countr_zero(~(digits >> start)));
    unsigned t = start + n1;
    unsigned n2 = 0;
    if (s[t] == '.') {
        n2 = static_cast<unsigned>(std::countr_zero(~(digits >> (t + 1))));
        t += 1 + n2;
    }
    // Nothing but the line end may follow. Before it there is no LF, so it
    // is the end of the line.
    const unsigned tail = s[t] == '\r' ? 2u : 1u;
    if (n1 - 1 >= 7 || n2 >= 8 || s[t + tail - 1] != '\n') return 0;
    std::uint64_t w;
    std::memcpy(&w, s + start, 8);
    std::uint64_t m = first_digits(w ^ (0x30 * ones), static_cast<int>(n1));
    if (n2 > 0) {
        std::memcpy(&w, s + start + n1 + 1, 8);
        m = m * pow10_int[n2] + first_digits(w ^ (0x30 * ones), static_cast<int>(n2));
    }
    // m < 10^14 and 10^n2 are exact doubles: one rounding.
    v = static_cast<double>(static_cast<std::int64_t>(m)) / pow10_exact[n2] * sign_of[neg];
    return t + tail;
#endif
}

// Every other coordinate line, kept out of the scanner's loop.
TRIFACET_NOINLINE double coord_other(const char* s, const char* e) {
#if defined(TRIFACET_SSE2)
    double v = 0.0;
    if (long_coord(s, v) == e - s) return v;
#endif
    return coord(s, e);
}

// A whole coordinate line [s, e), as coord reads it.
TRIFACET_ALWAYS_INLINE double coord_line(const char* s, const char* e) {
    if constexpr (word_at_a_time) {
        double v = 0.0;
        if (usual_coord(s, v) == e - s) return v;
    }
    return coord_other(s, e);
}

// Group codes and layer values: atol, then the low 16 bits.
TRIFACET_NOINLINE std::int16_t int16_plain(const char* p, const char* end) {
    while (p < end && is_space(*p)) ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
    }
    std::uint16_t v = 0;  // unsigned arithmetic wraps modulo 65536
    while (p < end && is_digit(*p)) {
        v = static_cast<std::uint16_t>(v * 10u + static_cast<unsigned>(*p - '0'));
        ++p;
    }
    if (neg) v = static_cast<std::uint16_t>(0u - v);
    return static_cast<std::int16_t>(v);
}

// The same, for text followed by line_reader::padding readable bytes.
TRIFACET_ALWAYS_INLINE std::int16_t int16(const char* p, const char* end) {
    if constexpr (word_at_a_time) {
        // The usual code line: blanks, one to seven digits, a line end.
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t z = w ^ (0x20 * ones);
        const std::uint64_t non_blank = (((z & (0x7f * ones)) + 0x7f * ones) | z) & (0x80 * ones);
        const int lead = non_blank ? std::countr_zero(non_blank) >> 3 : 8;
        if (lead < 8) {
            const std::uint64_t x = (w >> (8 * lead)) ^ (0x30 * ones);
            const int nd = leading_digits(x);
            if (nd > 0 && lead + nd < 8 && lead + nd < end - p)
                return static_cast<std::int16_t>(static_cast<std::uint16_t>(first_digits(x, nd)));
        }
    }
    return int16_plain(p, end);
}

// Gives text that may end anywhere the padding the parsers need.
template <class Parse>
auto padded(const char* p, const char* end, Parse parse) {
    const auto n = static_cast<std::size_t>(end - p);
    constexpr std::size_t room = 128;
    if (n <= room - line_reader::padding) {
        char buf[room] = {};
        if (n) std::memcpy(buf, p, n);
        return parse(buf, buf + n);
    }
    std::unique_ptr<char[]> buf(new char[n + line_reader::padding]());
    std::memcpy(buf.get(), p, n);
    return parse(buf.get(), buf.get() + n);
}

}  // namespace

double parse_coord(const char* p, const char* end) {
    return padded(p, end, [](const char* b, const char* e) { return coord(b, e); });
}

std::int16_t parse_int16(const char* p, const char* end) {
    return padded(p, end, [](const char* b, const char* e) { return int16(b, e); });
}

// ---------------------------------------------------------------------------
// read_face

namespace {

// The coordinate that each group code 10 to 33 fills, if any.
constexpr double face::*corner_of_code[24] = {
    &face::x1, &face::x2, &face::x3, &face::x4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    &face::y1, &face::y2, &face::y3, &face::y4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    &face::z1, &face::z2, &face::z3, &face::z4};

// The slot in corner_of_code of a group code, or no_corner.
constexpr unsigned no_corner = 0xff;

constexpr unsigned slot_of_code(int code) {
    const auto slot = static_cast<unsigned>(code - 10);
    return slot < std::size(corner_of_code) && corner_of_code[slot] != nullptr ? slot : no_corner;
}

// slot_of_code for two digits given as the low nibbles of two characters
// '0' to '9', indexed first << 4 | second; 0xfe where a nibble is no digit.
struct two_digit_slots {
    std::uint8_t slot[256];
    constexpr two_digit_slots() : slot() {
        for (unsigned i = 0; i < 256; ++i)
            slot[i] = static_cast<std::uint8_t>(
                i >> 4 > 9 || (i & 15) > 9 ? 0xfe : slot_of_code(static_cast<int>((i >> 4) * 10 + (i & 15))));
    }
};
constexpr two_digit_slots two_digit{};

// The slot of the group code on a code line. The usual code lines, two
// digits with or without one blank in front and LF or CR LF after, go by
// one table.
TRIFACET_ALWAYS_INLINE unsigned code_slot(const char* s, const char* e) {
    if constexpr (word_at_a_time) {
        std::uint32_t k;
        std::memcpy(&k, s, 4);
        std::ptrdiff_t n = e - s;
        if ((k & 0xff) == ' ') {
            k >>= 8;
            --n;
        }
        if ((n == 3 || (n == 4 && ((k >> 16) & 0xff) == '\r')) && e[-1] == '\n' &&
            (k & 0xf0f0) == 0x3030) {
            const unsigned slot = two_digit.slot[(k & 15) << 4 | ((k >> 8) & 15)];
            if (slot != 0xfe) return slot;
        }
    }
    return slot_of_code(int16(s, e));
}

// The usual order of the corner groups, as slots.
constexpr unsigned char usual_order[12] = {0, 10, 20, 1, 11, 21, 2, 12, 22, 3, 13, 23};

// The slot after each corner slot in the usual order of the groups: 10, 20,
// 30, 11, 21, 31, ... 33.
constexpr unsigned char usual_next[24] = {
    10, 11, 12, 13, 0, 0, 0, 0, 0, 0,  // 10 to 13: 20 to 23
    20, 21, 22, 23, 0, 0, 0, 0, 0, 0,  // 20 to 23: 30 to 33
    1,  2,  3,  0};                    // 30 to 32: 11 to 13

// The two digits of the code of each corner slot, as the low bytes of a word.
struct slot_digits {
    std::uint16_t digits[24];
    constexpr slot_digits() : digits() {
        for (unsigned slot = 0; slot < 24; ++slot)
            digits[slot] = static_cast<std::uint16_t>(('0' + (slot + 10) / 10) | ('0' + (slot + 10) % 10) << 8);
    }
};
constexpr slot_digits code_digits{};

// Learns the form of the code lines from a code line of a corner, if it has
// that form.
void learn(code_form& form, const char* s, const char* e) {
    const std::ptrdiff_t n = e - s;
    const int blanks = s[0] == ' ' ? (s[1] == ' ' ? 2 : 1) : 0;
    const bool cr = n >= 2 && e[-2] == '\r';
    if (n != blanks + 3 + (cr ? 1 : 0) || e[-1] != '\n') return;
    std::uint64_t w;
    std::memcpy(&w, s, 8);
    form.mask = ~std::uint64_t{0} >> (64 - 8 * n);
    form.digits_at = 8 * blanks;
    form.blank = w & form.mask & ~(std::uint64_t{0xffff} << form.digits_at);
    form.len = n;
    for (int k = 0; k < 12; ++k)
        form.usual[k] = form.blank | std::uint64_t{code_digits.digits[usual_order[k]]} << form.digits_at;
}

// Learns the layer's code line, if it is short and has that form.
void learn_layer(code_form& form, const char* s, const char* e) {
    const std::ptrdiff_t n = e - s;
    const int blanks = s[0] == ' ' ? (s[1] == ' ' ? 2 : 1) : 0;
    const bool cr = n >= 2 && e[-2] == '\r';
    if (n != blanks + 2 + (cr ? 1 : 0) || e[-1] != '\n' || s[blanks] != '8') return;
    std::uint64_t w;
    std::memcpy(&w, s, 8);
    form.layer_mask = ~std::uint64_t{0} >> (64 - 8 * n);
    form.layer = w & form.layer_mask;
    form.layer_len = n;
}

// The code line of a slot in that form.
TRIFACET_ALWAYS_INLINE std::uint64_t line_of(const code_form& form, unsigned slot) {
    return form.blank | std::uint64_t{code_digits.digits[slot]} << form.digits_at;
}

}  // namespace

// The reader's position in registers for the lines of one face. Lines that
// end within 16 bytes, with a whole line in hand, are taken here, and so are
// code lines of a known form and usual coordinate lines, matched where they
// start; the reader does the rest.
class face_lines {
public:
    explicit face_lines(line_reader& in) : in_(in), pos_(in.pos_), end_(in.end_) {}
    face_lines(const face_lines&) = delete;
    face_lines& operator=(const face_lines&) = delete;
    ~face_lines() {
        in_.pos_ = pos_;
        in_.line_ = str_;
        in_.len_ = static_cast<std::size_t>(str_end_ - str_);
    }

    TRIFACET_ALWAYS_INLINE bool next() {
        if (end_ - pos_ > static_cast<std::ptrdiff_t>(line_reader::max_line)) {
            if (const unsigned m = line_reader::lf_mask16(pos_)) {
                str_ = pos_;
                pos_ += std::countr_zero(m) + 1;
                str_end_ = pos_;
                return true;
            }
        }
        return next_from_reader();
    }

    // Takes the next line if it is the len bytes of want, as selected by
    // mask.
    TRIFACET_ALWAYS_INLINE bool take_exact(std::uint64_t want, std::uint64_t mask, std::ptrdiff_t len) {
        std::uint64_t w;
        std::memcpy(&w, pos_, 8);  // the padding after every line
        if ((w & mask) != want || end_ - pos_ < len) return false;
        str_ = pos_;
        pos_ += len;
        str_end_ = pos_;
        return true;
    }

    // Takes the next line if it is a usual coordinate line, and its value.
    TRIFACET_ALWAYS_INLINE bool take_coord(double& v) {
        if (end_ - pos_ < 48) return false;
        std::ptrdiff_t len = usual_coord(pos_, v);
#if defined(TRIFACET_SSE2)
        if (len == 0) len = long_coord(pos_, v);
#endif
        if (len == 0) return false;
        str_ = pos_;
        pos_ += len;
        str_end_ = pos_;
        return true;
    }

    const char* str() const { return str_; }
    const char* str_end() const { return str_end_; }

    // The form of the code lines, as far as it is known.
    code_form& form() { return in_.form_; }

private:
    bool next_from_reader() {
        in_.pos_ = pos_;
        const bool ok = in_.next();
        pos_ = in_.pos_;
        end_ = in_.end_;
        str_ = in_.line_;
        str_end_ = in_.line_ + in_.len_;
        return ok;
    }

    line_reader& in_;
    const char* pos_;
    const char* end_;
    const char* str_ = nullptr;
    const char* str_end_ = nullptr;
};

bool read_face_body(line_reader& reader, std::int16_t layer, face& f,
                    std::FILE* messages) {
    face_lines in(reader);
    // The layer pair. A pair cut off by the end of the input ends the face
    // without a warning.
    code_form& known = in.form();
    if (!in.take_exact(known.layer, known.layer_mask, known.layer_len)) {
        if (!in.next()) return false;
        const std::int16_t code = int16(in.str(), in.str_end());
        if (code == 8) learn_layer(known, in.str(), in.str_end());
        if (!in.next()) return false;
        if (code != 8 && messages) std::fputs("WARNING...LAYER...MISSED\n", messages);
    } else if (!in.next()) {
        return false;
    }
    if (layer != -1 && int16(in.str(), in.str_end()) != layer) return false;

    f.x1 = f.y1 = f.z1 = 0.0;
    f.x2 = f.y2 = f.z2 = 0.0;
    f.x3 = f.y3 = f.z3 = 0.0;
    f.x4 = f.y4 = f.z4 = 0.0;
    // Once a corner's code line has shown the file's form of them, the code
    // line expected next in the usual order is compared whole, and the usual
    // coordinate lines are read where they start.
    code_form form = known;
    unsigned expected = 0;  // a slot
    unsigned slot = 0;
    double v = 0.0;
    std::uint64_t expected_line;

    // The usual face, straight through; anything else goes on in the loop
    // below from where it differs.
#if defined(__GNUC__)
#pragma GCC unroll 12
#endif
    for (int k = 0; k < 12; ++k) {
        slot = usual_order[k];
        if (!in.take_exact(form.usual[k], form.mask, form.len)) {
            expected = slot;
            goto code_line;
        }
        if (!in.take_coord(v)) goto value_line;
        f.*corner_of_code[slot] = v;
    }
    f.npnts = 4;
    return true;

    for (;;) {
        expected_line = line_of(form, expected);
        if (in.take_exact(expected_line, form.mask, form.len)) {
            slot = expected;
        } else {
        code_line:
            // A face cut short by the end of the input is dropped.
            if (!in.next()) return false;
            slot = code_slot(in.str(), in.str_end());
            if (slot != no_corner && form.len == 0) {
                learn(form, in.str(), in.str_end());
                known = form;
            }
        }
        if (slot == no_corner) {
            if (!in.next()) return false;
            continue;
        }
        if (!in.take_coord(v)) {
        value_line:
            if (!in.next()) return false;
            v = coord_line(in.str(), in.str_end());
        }
        f.*corner_of_code[slot] = v;
        if (slot == 33 - 10) {
            f.npnts = 4;
            return true;
        }
        expected = usual_next[slot];
    }
}

}  // namespace trifacet
