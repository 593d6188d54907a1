// The number rules: the general integer and coordinate conversions that the
// fast paths fall back to, and the public parse_int16 and parse_coord.
#include "numbers.h"

#include <cfloat>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "face.h"

namespace trifacet {

std::int16_t int16_plain(const char* p, const char* end) {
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

namespace {

#if defined(TRIFACET_INT128)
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

}  // namespace

std::ptrdiff_t long_coord(const char* s, double& v) {
#if defined(TRIFACET_INT128)
    const std::uint64_t digits = kernel::digit_mask16(s) | std::uint64_t{kernel::digit_mask16(s + 16)} << 16;
    const std::uint64_t points = kernel::point_mask16(s) | std::uint64_t{kernel::point_mask16(s + 16)} << 16;
    number_shape r;
    if (!shape_of(s, digits, points, 19u, r)) return 0;
    const unsigned start = r.start, nd = r.nd, nfrac = r.nfrac;
    const unsigned nint = nd - nfrac;
    std::uint64_t m = kernel::digits_value(s + start, nint);
    if (nfrac > 0) m = m * pow10_u64[nfrac] + kernel::digits_value(s + start + nint + 1, nfrac);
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

namespace {

// Larger exponents than this make every nonzero mantissa overflow or
// underflow; clamping keeps the arithmetic in range.
constexpr int exponent_clamp = 100000;

// Appends the run of digits from q to at most end to m (which wraps after 19
// digits: the caller then takes the slow path) and returns how many there
// were. Needs 8 readable bytes after end.
TRIFACET_ALWAYS_INLINE int digit_run(const char*& q, const char* end, std::uint64_t& m) {
    int count = 0;
    if constexpr (kernel::word_at_a_time) {
        static_assert(8 <= line_reader::padding);
        for (;;) {
            const std::uint64_t x = kernel::load_le64(q) ^ (0x30 * words::ones);
            int n = words::leading_digits(x);
            if (n > end - q) n = static_cast<int>(end - q);
            if (n == 0) return count;
            m = m * pow10_u64[n] + words::first_digits(x, n);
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

// Coordinates, for text followed by 8 readable bytes.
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

    if constexpr (kernel::word_at_a_time) {
        // The usual coordinate: up to seven digits, a point and up to seven
        // decimals, no exponent, ended inside the line. One word each.
        static_assert(8 <= line_reader::padding);
        const std::uint64_t x = kernel::load_le64(p) ^ (0x30 * words::ones);
        const int n1 = words::leading_digits(x);
        if (n1 > 0 && n1 < 8 && n1 < end - p) {
            std::uint64_t m = words::first_digits(x, n1);
            const char* q = p + n1;
            int n2 = 0;
            if (*q == '.') {
                ++q;
                const std::uint64_t x2 = kernel::load_le64(q) ^ (0x30 * words::ones);
                n2 = words::leading_digits(x2);
                if (n2 == 8 || n2 >= end - q) n2 = -1;  // long, or cut by the line end
                if (n2 > 0) m = m * pow10_u64[n2] + words::first_digits(x2, n2);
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
#if defined(TRIFACET_INT128)
    } else if (nint + nfrac <= 19 && e10 >= -19 && e10 <= 0) {
        // The long mantissas that shortest round-trip output gives.
        v = long_mantissa(m, -e10);
#endif
    } else {
        v = parse_slow(digits, mant_end, p, nint, exp);
    }
    return neg ? -v : v;
}

// Gives text that may end anywhere the padding the parsers need.
template <class Parse>
auto padded(const char* p, const char* end, Parse parse) {
    const auto n = static_cast<std::size_t>(end - p);
    constexpr std::size_t room = 256;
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

double coord_other(const char* s, const char* e) {
    double v = 0.0;
    if (long_coord(s, v) == e - s) return v;
    return coord(s, e);
}

double parse_coord(const char* p, const char* end) {
    return padded(p, end, [](const char* b, const char* e) { return coord(b, e); });
}

std::int16_t parse_int16(const char* p, const char* end) {
    return padded(p, end, [](const char* b, const char* e) { return int16(b, e); });
}

}  // namespace trifacet
