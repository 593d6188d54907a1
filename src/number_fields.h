// The number fields of the RAW format: a double as "%.4f" writes it in the
// C locale, correctly rounded with ties to even. The fast paths, inline for
// the triangle writer.
#pragma once

#include <cmath>
#include <cstdint>

#include "kernels.h"

namespace trifacet {

// The four digits of every number below 10^4, and how many of them are
// left without leading zeros (1 for 0).
struct four_digit_table {
    char digits[10000][4];
    std::uint8_t width[10000];
    constexpr four_digit_table() : digits(), width() {
        for (int i = 0; i < 10000; ++i) {
            digits[i][0] = static_cast<char>('0' + i / 1000);
            digits[i][1] = static_cast<char>('0' + i / 100 % 10);
            digits[i][2] = static_cast<char>('0' + i / 10 % 10);
            digits[i][3] = static_cast<char>('0' + i % 10);
            width[i] = static_cast<std::uint8_t>(i >= 1000 ? 4 : i >= 100 ? 3 : i >= 10 ? 2 : 1);
        }
    }
};
inline constexpr four_digit_table four{};

// The digits of every number below 10^4 without leading zeros, as the
// bytes of a little-endian word, and their number in the top byte.
struct leading_digit_table {
    std::uint64_t text[10000];
    constexpr leading_digit_table() : text() {
        for (int i = 0; i < 10000; ++i) {
            const int w = four.width[i];
            std::uint64_t t = static_cast<std::uint64_t>(w) << 56;
            for (int k = 0; k < w; ++k)
                t |= static_cast<std::uint64_t>(static_cast<unsigned char>(four.digits[i][4 - w + k])) << (8 * k);
            text[i] = t;
        }
    }
};
inline constexpr leading_digit_table leading{};

// Writes ip (below 10^8), a point and the four decimals fp in whole words,
// without a loop over the digits. Writes up to 16 bytes.
TRIFACET_ALWAYS_INLINE char* put_fixed4(char* out, std::uint64_t ip, std::uint64_t fp) {
    if (ip < 10000) {
        const std::uint64_t text = leading.text[ip];
        kernel::store_le64(out, text);
        out += text >> 56;
    } else {
        const std::uint64_t text = leading.text[ip / 10000];
        kernel::store_le64(out, text);
        out += text >> 56;
        std::memcpy(out, four.digits[ip % 10000], 4);
        out += 4;
    }
    const std::uint64_t point_frac = std::uint64_t{kernel::load_le32(four.digits[fp])} << 8 | '.';
    kernel::store_le64(out, point_frac);
    return out + 5;
}

// Every value: exact integer arithmetic on the double's bits.
TRIFACET_NOINLINE char* field_exact(char* out, double v);

// Below 10^8, |v| * 10^4 as a double is within 2^-14 of the exact product:
// unless it lies within tie_margin of a half, it rounds the same way. (And
// the integer digits are fewer than nine.)
inline constexpr double fast_limit = 99999999.0;
inline constexpr double tie_margin = 0x1p-11;

TRIFACET_ALWAYS_INLINE char* field(char* out, double v) {
    const double a = std::fabs(v);
    if (a < fast_limit) {
        const double y = a * 1e4;
        const auto t = static_cast<std::int64_t>(y);
        const double r = y - static_cast<double>(t);
        if (r < 0.5 - tie_margin || r > 0.5 + tie_margin) {
            *out = '-';  // kept for -0.0 and values that round to zero too
            out += std::signbit(v) ? 1 : 0;
            const std::uint64_t n = static_cast<std::uint64_t>(t) + (r > 0.5 ? 1u : 0u);
            const std::uint64_t ip = n / 10000;  // below 10^8
            return put_fixed4(out, ip, n - ip * 10000);
        }
    }
    return field_exact(out, v);
}

}  // namespace trifacet
