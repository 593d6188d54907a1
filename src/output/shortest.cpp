// The shortest text of a number: the digits by exact integer arithmetic
// where that is quick to prove right, std::to_chars everywhere else.
#include "output/shortest.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernels.h"
#include "platform.h"

namespace trifacet {

namespace {

constexpr double exact_powers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// 10^(i - 8): the nearest doubles, to tell a number's decimal exponent.
constexpr double powers_from_minus_8[26] = {1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                                            1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
constexpr std::uint64_t five_powers[16] = {1u,         5u,          25u,          125u,          625u,          3125u,
                                           15625u,     78125u,      390625u,      1953125u,      9765625u,      48828125u,
                                           244140625u, 1220703125u, 6103515625u,  30517578125u};

constexpr std::uint64_t zero_chars = 0x3030303030303030u;

// The eight digits of hi * 10^4 + lo (both below 10^4), one a byte, the
// first in the lowest byte, without a division: multiply-shifts in lanes.
TRIFACET_ALWAYS_INLINE std::uint64_t eight_digits(std::uint64_t hi, std::uint64_t lo) {
    const std::uint64_t merged = hi | lo << 32;
    const std::uint64_t top = ((merged * 10486u) >> 20) & (0x7Fu | std::uint64_t{0x7F} << 32);
    const std::uint64_t bottom = merged - 100u * top;
    const std::uint64_t hundreds = (bottom << 16) + top;
    std::uint64_t tens = (hundreds * 103u) >> 10;
    tens &= 0xFu | std::uint64_t{0xF} << 16 | std::uint64_t{0xF} << 32 | std::uint64_t{0xF} << 48;
    return tens + ((hundreds - 10u * tens) << 8);
}

// The sixteen digits of n < 10^16 into buf[0, 16), and '0' up to buf[48).
TRIFACET_ALWAYS_INLINE void sixteen_digits(char* buf, std::uint64_t n, std::uint64_t& high_word, std::uint64_t& low_word) {
    const std::uint64_t q = n / 100000000u, r = n % 100000000u;
    high_word = eight_digits(q / 10000u, q % 10000u);
    low_word = eight_digits(r / 10000u, r % 10000u);
    kernel::store_le64(buf, high_word | zero_chars);
    kernel::store_le64(buf + 8, low_word | zero_chars);
    std::memset(buf + 16, '0', 32);
}

// The number digits[0] . digits[1, d) times 10^x, its d digits without
// trailing zeros and followed by at least 32 readable '0' bytes, written as
// std::to_chars writes it: plain when that is not longer than scientific
// notation. Needs |x| < 100, and x >= -4 or scientific, as all callers give.
TRIFACET_ALWAYS_INLINE char* put_digits(char* out, const char* digits, int d, int x) {
    const int plain = x >= 0 ? x + 1 + (d > x + 1 ? d - x : 0) : 1 - x + d;
    const int scientific = d + (d > 1 ? 1 : 0) + 4;
    if (plain <= scientific) {
        if (x >= 0) {
            // Digits past d are the zeros that follow them.
            std::memcpy(out, digits, 16);
            if (d > x + 1) {
                out[x + 1] = '.';
                std::memcpy(out + x + 2, digits + x + 1, 16);
            }
        } else {
            // At most three zeros after the point: otherwise scientific is
            // shorter.
            std::memcpy(out, "0.000000", 8);
            std::memcpy(out + 1 - x, digits, 16);
        }
        return out + plain;
    }
    out[0] = digits[0];
    out[1] = '.';
    std::memcpy(out + 2, digits + 1, 16);
    out += d + (d > 1 ? 1 : 0);
    const int e = x < 0 ? -x : x;
    out[0] = 'e';
    out[1] = x < 0 ? '-' : '+';
    out[2] = static_cast<char>('0' + e / 10);
    out[3] = static_cast<char>('0' + e % 10);
    return out + 4;
}

#if defined(TRIFACET_INT128)
// n / 10^j for n < 2^32, by one multiplication: with ceil(2^64 / 10^j) the
// product is n / 10^j plus less than 2^-32, below the next whole number.
inline std::uint64_t over_power_of_ten(std::uint64_t n, int j) {
    static constexpr std::uint64_t inverse[10] = {0,
                                                  1844674407370955162u,
                                                  184467440737095517u,
                                                  18446744073709552u,
                                                  1844674407370956u,
                                                  184467440737096u,
                                                  18446744073710u,
                                                  1844674407371u,
                                                  184467440738u,
                                                  18446744074u};
    const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * inverse[j]) >> 64);
    return j == 0 ? n : q;
}
#endif

}  // namespace

char* put_shortest_exact(char* out, double v) { return std::to_chars(out, out + max_shortest, v).ptr; }
char* put_shortest_exact(char* out, float v) { return std::to_chars(out, out + max_shortest, v).ptr; }

// A double whose shortest text has at most 15 digits, as every decimal of
// at most 15 digits that a drawing holds reads: scaled by 10^k to 15
// digits, the product is within 0.18 of that text's digits m (0.5 ulp of
// the scaling and of the double), so m is the product rounded, and m * 10^-k
// reads back as v exactly when the division m / 10^k, correctly rounded from
// exact operands, gives v. No other text of 15 digits or fewer reads as v
// (two of them lie more than 4 ulp apart), and dropping m's trailing zeros
// gives the shortest. Everything else is std::to_chars's.
char* put_shortest(char* out, double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const double a = std::fabs(v);
    if (!(a >= 1e-7 && a < 1e15)) return put_shortest_exact(out, v);
    const int e2 = static_cast<int>(bits >> 52 & 0x7ff) - 1023;
    // floor(log10 a), from e2 * log10(2) and one comparison.
    const int e10 = (e2 * 78913) >> 18;
    const int k = 14 - e10 - (a >= powers_from_minus_8[e10 + 9] ? 1 : 0);
    const double scaled = a * exact_powers[k];
    const auto m = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled + 0.5));
    if (m - 100000000000000u >= 900000000000000u ||
        static_cast<double>(static_cast<std::int64_t>(m)) / exact_powers[k] != a)
        return put_shortest_exact(out, v);
    char buf[48];
    std::uint64_t high, low;
    sixteen_digits(buf, m, high, low);
    // Trailing zero digits are zero bytes of the words, the last digit
    // highest.
    const int zeros = low ? std::countl_zero(low) >> 3 : 8 + (std::countl_zero(high) >> 3);
    *out = '-';
    out += bits >> 63;
    return put_digits(out, buf + 1, 15 - zeros, 14 - k);
}

namespace {

// A float of 2^-20 to 2^24 (a normal vector's components, say): the numbers
// that read back as it are those between the midpoints to its neighbours
// (the midpoints themselves when its mantissa is even, as ties round to
// even). Scaled to nine digits, exactly: 10^k = 5^k * 2^k, and 4 * mantissa
// * 5^k (k at most 15) fits in 64 bits. The shortest is the number of that
// range with the most trailing zeros, and of those the nearest.
char* put_float_scaled(char* out, float v) {
#if defined(TRIFACET_INT128)
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const float a = std::fabs(v);
    if (!(a >= 0x1p-20f && a < 0x1p24f)) return put_shortest_exact(out, v);
    const int biased = static_cast<int>(bits >> 23 & 0xff);
    const std::uint64_t mantissa = (bits & 0x7fffff) | 0x800000;
    const int e10 = ((biased - 127) * 78913) >> 18;
    const int x = e10 + (static_cast<double>(a) >= powers_from_minus_8[e10 + 9] ? 1 : 0);
    const int k = 8 - x;  // 1 to 15
    // a * 10^k = 4 * mantissa * 5^k / 2^shift, shift from 0 to 30.
    const int shift = 152 - biased - k;
    const std::uint64_t five = five_powers[k];
    const bool closer_below = (bits & 0x7fffff) == 0;
    const bool ends_in = (mantissa & 1) == 0;
    const std::uint64_t lo = (4 * mantissa - (closer_below ? 1 : 2)) * five;
    const std::uint64_t hi = (4 * mantissa + 2) * five;
    const std::uint64_t exact = 4 * mantissa * five;
    const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
    const std::uint64_t first = (lo >> shift) + ((lo & mask) != 0 || !ends_in ? 1 : 0);
    const std::uint64_t last = (hi >> shift) - ((hi & mask) == 0 && !ends_in ? 1 : 0);
    if (first > last || first < 100000000u || last >= 1000000000u) return put_shortest_exact(out, v);
    // The range holds at least 10^j numbers in a row, so a multiple of 10^j;
    // maybe one of 10^(j+1).
    const std::uint64_t width = last - first + 1;
    int j = width >= 1000u ? 3 : width >= 100u ? 2 : width >= 10u ? 1 : 0;
    const auto holds = [&](int i) { return over_power_of_ten(last, i) * pow10_u64[i] >= first; };
    // Without branches for the usual case, one or two more.
    j += holds(j + 1);
    const bool two = holds(j + 1);
    j += two;
    if (two)
        while (j < 8 && holds(j + 1)) ++j;
    const std::uint64_t step = pow10_u64[j];
    const std::uint64_t whole = exact >> shift;
    std::uint64_t r = over_power_of_ten(whole, j);
    // Rounded to the nearest multiple of step, ties to even: twice the rest
    // against step, in units of 2^-shift.
    const std::uint64_t twice = ((whole - r * step) << (shift + 1)) + ((exact & mask) << 1);
    const std::uint64_t half = step << shift;
    r += static_cast<std::uint64_t>((twice > half) | ((twice == half) & (r & 1)));
    if (r * step < first) {
        ++r;
    } else if (r * step > last) {
        --r;
    }
    const int d = 9 - j;
    if (r < pow10_u64[d - 1] || r >= pow10_u64[d]) return put_shortest_exact(out, v);
    // Nine digits: the first, and eight in one word.
    char buf[48];
    const std::uint64_t top = r / 100000000u, rest = r % 100000000u;
    buf[0] = static_cast<char>('0' + top);
    kernel::store_le64(buf + 1, eight_digits(rest / 10000u, rest % 10000u) | zero_chars);
    std::memset(buf + 9, '0', 32);
    *out = '-';
    out += bits >> 31;
    return put_digits(out, buf + 9 - d, d, d - 1 + j - k);
#else
    return put_shortest_exact(out, v);
#endif
}

// The binades of [2^-20, 1): the decimal exponent of their floats (floor
// of log10) below the mantissa `rise`, one more from it on (a power of ten
// in the binade; 2^24 where none).
struct binade {
    std::uint32_t rise;
    int x;
};

constexpr std::array<binade, 20> make_binades() {
    std::array<binade, 20> table{};
    for (int i = 0; i < 20; ++i) {
        const int b = 107 + i;  // biased exponent: [2^(b - 127), 2^(b - 126))
        int p = 0;              // the least p with 10^p >= 2^(127 - b)
        while (pow10_u64[p] < std::uint64_t{1} << (127 - b)) ++p;
        // The least mantissa m with m * 2^(b - 150) >= 10^(1 - p).
        const std::uint64_t whole = std::uint64_t{1} << (150 - b);
        const std::uint64_t rise = (whole + pow10_u64[p - 1] - 1) / pow10_u64[p - 1];
        table[static_cast<std::size_t>(i)] = {static_cast<std::uint32_t>(rise < (1u << 24) ? rise : 1u << 24), -p};
    }
    return table;
}

constexpr std::array<binade, 20> binades = make_binades();

// Whether the multiple of 2^p nearest to t lies within h of it (h itself
// only when the mantissa is even: a tie reads back as the even one).
TRIFACET_ALWAYS_INLINE bool near_multiple(std::uint64_t t, std::uint64_t h, int p, std::uint64_t odd) {
    const std::uint64_t unit = std::uint64_t{1} << p;
    const std::uint64_t rest = t & (unit - 1);
    const std::uint64_t away = unit - rest;
    return (rest < away ? rest : away) + odd <= h;
}

}  // namespace

// A float of [2^-20, 1) whose mantissa is not a power of two (unit normals'
// components): nine digits s = a * 10^k in [10^8, 10^9), and over 10^j
// that is t_j / 2^p_j exactly, t_j = 2 * mantissa * 5^(k - j), with the
// numbers that read back as it within h_j = 5^(k - j) of t_j (the gaps to
// both neighbours are equal). A multiple of 10^j lies in that range exactly
// when the multiple nearest to s does, which one bit mask shows; the most
// trailing zeros j that hold give the shortest text, the nearest multiple
// (ties to even) its digits. With four zeros or more (0.5, 0.1), the text
// is the general path's.
char* put_shortest(char* out, float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t magnitude = bits & 0x7fffffff;
    if (magnitude - 0x35800000u >= 0x3f800000u - 0x35800000u || (bits & 0x7fffff) == 0)
        return put_float_scaled(out, v);
    const int biased = static_cast<int>(magnitude >> 23);
    const std::uint64_t mantissa = (bits & 0x7fffff) | 0x800000;
    const binade& n = binades[static_cast<std::size_t>(biased - 107)];
    const int x = n.x + (mantissa >= n.rise ? 1 : 0);  // -7 to -1
    const int k = 8 - x;                                 // 9 to 15
    const int p0 = 151 - biased - k;                     // 16 to 30
    const std::uint64_t odd = mantissa & 1;
    const std::uint64_t h4 = five_powers[k - 4], h3 = 5 * h4, h2 = 5 * h3, h1 = 5 * h2;
    const std::uint64_t twice = 2 * mantissa;
    if (near_multiple(twice * h4, h4, p0 + 4, odd)) return put_float_scaled(out, v);
    const int j = int{near_multiple(twice * h1, h1, p0 + 1, odd)} + int{near_multiple(twice * h2, h2, p0 + 2, odd)} +
                  int{near_multiple(twice * h3, h3, p0 + 3, odd)};
    const int p = p0 + j;
    const std::uint64_t t = twice * five_powers[k - j];
    const std::uint64_t r = (t + ((std::uint64_t{1} << (p - 1)) - 1) + (t >> p & 1)) >> p;
    // Nine digits with j zeros at the end, beyond the text: the first, and
    // eight in one word.
    const std::uint64_t s = r * pow10_u64[j];
    const std::uint64_t first = s / 100000000u, rest = s % 100000000u;
    const std::uint64_t word = eight_digits(rest / 10000u, rest % 10000u) | zero_chars;
    const int d = 9 - j;
    *out = '-';
    out += bits >> 31;
    if (x >= -4) {
        // "0." and -x - 1 zeros, then the digits.
        const int lead = 1 - x;
        std::memcpy(out, "0.000000", 8);
        out[lead] = static_cast<char>('0' + first);
        kernel::store_le64(out + lead + 1, word);
        return out + lead + d;
    }
    out[0] = static_cast<char>('0' + first);
    out[1] = '.';
    kernel::store_le64(out + 2, word);
    const char e[4] = {'e', '-', '0', static_cast<char>('0' - x)};
    std::memcpy(out + d + 1, e, 4);
    return out + d + 5;
}

}  // namespace trifacet
