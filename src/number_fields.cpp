// The number fields: the exact conversion for every value, and put_field.
#include "number_fields.h"

#include <bit>
#include <charconv>

#include "face.h"

namespace trifacet {

namespace {

// Writes v in decimal without leading zeros, four digits at a time.
char* put_uint(char* out, std::uint64_t v) {
    unsigned groups[5];  // v < 10^20, least significant first
    int n = 0;
    do {
        groups[n++] = static_cast<unsigned>(v % 10000);
        v /= 10000;
    } while (v != 0);
    const unsigned first = groups[--n];
    std::memcpy(out, four.digits[first] + 4 - four.width[first], four.width[first]);
    out += four.width[first];
    while (n > 0) {
        std::memcpy(out, four.digits[groups[--n]], 4);
        out += 4;
    }
    return out;
}

// round(m * 10^4 / 2^s), ties to even, for m < 2^53 and s >= 6 (all that a
// magnitude below 10^14 needs). 10^4 = 625 * 2^4 and m * 625 < 2^63, so one
// word holds the exact product.
std::uint64_t scaled_round(std::uint64_t m, int s) {
    const int shift = s - 4;
    if (shift >= 64) return 0;  // below one half
    const std::uint64_t t = m * 625u;
    const std::uint64_t q = t >> shift;
    const std::uint64_t rem = t & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // Rounded without a branch on the data.
    return q + (static_cast<std::uint64_t>(rem > half) | (static_cast<std::uint64_t>(rem == half) & q));
}

// Writes n / 10^4 with four decimals.
char* fixed4(char* out, std::uint64_t n) {
    const std::uint64_t ip = n / 10000;
    const std::uint64_t fp = n - ip * 10000;
    if (ip < 100000000u) return put_fixed4(out, ip, fp);
    out = put_uint(out, ip);
    *out++ = '.';
    std::memcpy(out, four.digits[fp], 4);
    return out + 4;
}

}  // namespace

char* field_exact(char* out, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const bool neg = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
    // The bits of 10^14 and more, infinities and NaNs compare above those of
    // every smaller magnitude.
    constexpr std::uint64_t bits_1e14 = 0x42d6bcc41e900000u;
    static_assert(std::bit_cast<std::uint64_t>(1e14) == bits_1e14);
    if ((bits & ~(std::uint64_t{1} << 63)) >= bits_1e14) {
        if (biased == 0x7ff) {
            *out++ = neg ? '-' : '+';
            std::memcpy(out, frac ? "NAN" : "INF", 3);
            return out + 3;
        }
        // Large magnitudes: the exact expansion, as "%.4f" gives it.
        return std::to_chars(out, out + max_field, v, std::chars_format::fixed, 4).ptr;
    }
    if (neg) *out++ = '-';  // -0.0 and values that round to zero included
    // |v| = m * 2^-s exactly, with s >= 6 below 10^14; rounded to nearest,
    // ties to even.
    const std::uint64_t m = biased ? frac | (std::uint64_t{1} << 52) : frac;
    return fixed4(out, scaled_round(m, 1075 - (biased ? biased : 1)));
}

char* put_field(char* out, double v) { return field(out, v); }

}  // namespace trifacet
