// The shortest text of a number: the digits by exact integer arithmetic
// where that is quick to prove right, std::to_chars everywhere else.
#include "output/shortest.h"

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

// The binades of [2^-20, 1), floats m * 2^(b - 150) with b = 107 + i: the
// mantissa from which the decimal exponent x (floor of log10) is one more
// than at the binade's start (2^24 where no power of ten lies in it); and
// for each x of a binade, half the gap to the neighbours in nine digits
// a * 10^(8 - x), over 10^3, as a multiple of 2^-33: 5^(5 - x) *
// 2^(b - 113 - x). Over 10^j the nine digits lie halfway between two
// numbers only when m has 141 + x + j - b trailing zero bits: a mantissa
// without a one in the low 141 + x - b bits (or none in 23, a power of two)
// takes the general path.
struct scale {
    std::uint64_t half_gap;
    std::uint32_t low_bits;
    std::uint32_t lead;  // 1 - x: the length of "0.", "0.0", ...
};

struct binade_table {
    std::uint32_t rise[20];
    scale scales[20][2];
};

constexpr binade_table make_binades() {
    binade_table t{};
    for (int i = 0; i < 20; ++i) {
        const int b = 107 + i;
        int p = 0;  // the least p with 10^p >= 2^(127 - b), the binade's start
        while (pow10_u64[p] < std::uint64_t{1} << (127 - b)) ++p;
        // The least m with m * 2^(b - 150) >= 10^(1 - p).
        const std::uint64_t whole = std::uint64_t{1} << (150 - b);
        const std::uint64_t rise = (whole + pow10_u64[p - 1] - 1) / pow10_u64[p - 1];
        t.rise[i] = static_cast<std::uint32_t>(rise < (1u << 24) ? rise : 1u << 24);
        for (int up = 0; up < 2; ++up) {
            const int x = up - p, ties = 141 + x - b;
            t.scales[i][up] = {five_powers[5 - x] << (b - 113 - x), (1u << (ties < 23 ? ties : 23)) - 1,
                               static_cast<std::uint32_t>(1 - x)};
        }
    }
    return t;
}

constexpr binade_table binades = make_binades();

constexpr std::uint64_t unit33 = std::uint64_t{1} << 33;

// Whether the multiple of 2^33 nearest to w lies within h of it, given
// w + h: then and only then w + h lies at most 2h above one. Never exactly
// 2h or 0: w - h and w + h, an odd number times h, have at most 17 factors
// 2, so the ends of the range, open or closed, are never multiples.
TRIFACET_ALWAYS_INLINE bool near_multiple(std::uint64_t w_plus_h, std::uint64_t h) {
    return (w_plus_h & (unit33 - 1)) < 2 * h;
}

}  // namespace

// A float of [2^-20, 1) (unit normals' components), but for the mantissas
// the table sends on: the nine digits s = a * 10^k in [10^8, 10^9); s / 10^j is
// w_j / 2^33 exactly, w_j = 2 * mantissa * h_j, h_j = 10^(3 - j) * h_3,
// and the numbers that read back as a lie within h_j of w_j (the gaps to
// both neighbours are equal). A multiple of 10^j lies in that range exactly
// when the multiple nearest to s does, which a bit mask shows; the most
// trailing zeros j that hold give the shortest text, the nearest multiple
// its digits (never a tie here). The range is less than 120 wide, so a multiple
// of 10^4 in it is the nearest multiple of 10^3: a last digit 0 at j = 3.
// Those (0.5, 0.1) are the general path's.
char* put_shortest(char* out, float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t magnitude = bits & 0x7fffffff;
    if (magnitude - 0x35800000u >= 0x3f800000u - 0x35800000u) return put_float_scaled(out, v);
    const std::uint32_t mantissa = (bits & 0x7fffff) | 0x800000;
    const std::uint32_t i = (magnitude >> 23) - 107;
    const scale& c = binades.scales[i][mantissa >= binades.rise[i] ? 1 : 0];
    if ((mantissa & c.low_bits) == 0) return put_float_scaled(out, v);
    const std::uint64_t h3 = c.half_gap;
    const std::uint64_t top3 = (2 * std::uint64_t{mantissa} + 1) * h3;
    const std::size_t j = std::size_t{near_multiple(100 * top3, 100 * h3)} + std::size_t{near_multiple(10 * top3, 10 * h3)} +
                          std::size_t{near_multiple(top3, h3)};
    const std::uint64_t w = (top3 - h3) * pow10_u64[3 - j];
    const auto r = static_cast<std::uint32_t>((w + unit33 / 2) >> 33);
    // Nine digits with j zeros at the end, beyond the text: the first, and
    // eight in one word, the text's last digit in byte 7 - j.
    static constexpr std::uint64_t last_digit[4] = {0xfull << 56, 0xfull << 48, 0xfull << 40, 0xfull << 32};
    const auto s = static_cast<std::uint32_t>(r * pow10_u64[j]);
    const std::uint32_t high = s / 10000u, first = high / 10000u;
    const std::uint64_t digits = eight_digits(high - 10000u * first, s - 10000u * high);
    if ((digits & last_digit[j]) == 0) return put_float_scaled(out, v);
    const std::uint64_t word = digits | zero_chars;
    const std::size_t d = 9 - j, lead = c.lead;
    *out = '-';
    out += bits >> 31;
    if (lead <= 5) {
        // "0." and -x - 1 zeros, then the digits.
        std::memcpy(out, "0.000000", 8);
        out[lead] = static_cast<char>('0' + first);
        kernel::store_le64(out + lead + 1, word);
        return out + lead + d;
    }
    out[0] = static_cast<char>('0' + first);
    out[1] = '.';
    kernel::store_le64(out + 2, word);
    const char e[4] = {'e', '-', '0', static_cast<char>('0' - 1 + lead)};
    std::memcpy(out + d + 1, e, 4);
    return out + d + 5;
}

}  // namespace trifacet
