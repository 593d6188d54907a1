// The kernels: the byte-level operations of the fast paths in three variants
// with the same names side by side (plain byte loops, words of eight bytes,
// SSE2), and the choice of one. Everything above them is written once.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform.h"

namespace trifacet {

inline constexpr std::uint64_t pow10_u64[20] = {1u,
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

namespace detail {

// The value of the nd digits (1 to 15) of a number that ends at e, with or
// without a point, nfrac of them after it; from the value of runs of digits.
template <class DigitsValue>
TRIFACET_ALWAYS_INLINE std::uint64_t value_around_point(const char* e, unsigned nd, unsigned nfrac, bool point,
                                                        DigitsValue digits_value) {
    const unsigned nint = nd - nfrac;
    const std::uint64_t m = digits_value(e - nd - (point ? 1 : 0), nint);
    return nfrac == 0 ? m : m * pow10_u64[nfrac] + digits_value(e - nfrac, nfrac);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Byte loops: right on every machine, and the reference for the others.
namespace plain {

inline constexpr const char* name = "plain";
// Whether the parsers take the word-at-a-time shortcuts over these loads.
inline constexpr bool word_at_a_time = false;

// Bytes p[0, 8) as a little-endian number: byte i is bits 8i to 8i + 7.
TRIFACET_ALWAYS_INLINE std::uint64_t load_le64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return v;
}

TRIFACET_ALWAYS_INLINE std::uint32_t load_le32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return v;
}

// Writes v to p[0, 8), byte i from bits 8i to 8i + 7.
TRIFACET_ALWAYS_INLINE void store_le64(char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (8 * i) & 0xff);
}

// Bit i set: p[i] is an LF; p[0, 16) must be readable. The same for digits
// and points.
TRIFACET_ALWAYS_INLINE unsigned lf_mask16(const char* p) {
    unsigned m = 0;
    for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(p[i] == '\n') << i;
    return m;
}

TRIFACET_ALWAYS_INLINE unsigned digit_mask16(const char* p) {
    unsigned m = 0;
    for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(static_cast<unsigned char>(p[i] - '0') < 10) << i;
    return m;
}

// Bit i set: p[i] is a CR or an LF.
TRIFACET_ALWAYS_INLINE unsigned line_end_mask16(const char* p) {
    unsigned m = 0;
    for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(p[i] == '\n' || p[i] == '\r') << i;
    return m;
}

TRIFACET_ALWAYS_INLINE unsigned point_mask16(const char* p) {
    unsigned m = 0;
    for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(p[i] == '.') << i;
    return m;
}

// The value of the n digits at p, n up to 19.
TRIFACET_ALWAYS_INLINE std::uint64_t digits_value(const char* p, unsigned n) {
    std::uint64_t m = 0;
    for (unsigned i = 0; i < n; ++i) m = m * 10 + static_cast<unsigned>(p[i] - '0');
    return m;
}

// The value of the nd digits (1 to 15) of a number that ends at e, with or
// without a point; nfrac of them stand after the point. e[-17, 0) must be
// readable.
TRIFACET_ALWAYS_INLINE std::uint64_t number_value15(const char* e, unsigned nd, unsigned nfrac, bool point) {
    return detail::value_around_point(e, nd, nfrac, point, digits_value);
}

// Rounds |c[k]| * 10^4 to an integer, ties to even, for k from 0 to n - 1
// (n even): where that is certain in doubles (|c[k]| below limit, and the
// product not within margin of a half), bit k of ok is set and the result is
// whole[k] * 10^4 + frac[k]. Bit k of neg: c[k] has its sign bit set.
TRIFACET_ALWAYS_INLINE void round_fixed4(const double* c, int n, double limit, double margin,
                                         std::int32_t* whole, std::int32_t* frac, unsigned& ok, unsigned& neg) {
    for (int k = 0; k < n; ++k) {
        const double a = std::fabs(c[k]);
        const double y = a * 1e4;
        // Adding and taking away 2^52 rounds to an integer, ties to even.
        const double r = (y + 0x1p52) - 0x1p52;
        const bool certain = a < limit && std::fabs(y - r) < 0.5 - margin;
        whole[k] = frac[k] = 0;
        if (certain) {
            // (r + 1/2) / 10^4 is never within 10^-5 of an integer, so the
            // rounded product truncates to r / 10^4 exactly.
            whole[k] = static_cast<std::int32_t>((r + 0.5) * 1e-4);
            frac[k] = static_cast<std::int32_t>(r - static_cast<double>(whole[k]) * 1e4);
        }
        ok |= static_cast<unsigned>(certain) << k;
        neg |= static_cast<unsigned>(std::signbit(c[k])) << k;
    }
}

}  // namespace plain

// ---------------------------------------------------------------------------
// Eight bytes at a time in a 64-bit word, on either byte order.
namespace words {

inline constexpr const char* name = "words";
inline constexpr bool word_at_a_time = true;

TRIFACET_ALWAYS_INLINE std::uint64_t load_le64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return little_endian ? v : byteswap64(v);
}

TRIFACET_ALWAYS_INLINE std::uint32_t load_le32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return little_endian ? v : byteswap32(v);
}

TRIFACET_ALWAYS_INLINE void store_le64(char* p, std::uint64_t v) {
    if (!little_endian) v = byteswap64(v);
    std::memcpy(p, &v, 8);
}

inline constexpr std::uint64_t ones = 0x0101010101010101u;

// Bit i of the result: the top bit of byte i (every other bit clear).
TRIFACET_ALWAYS_INLINE unsigned gather8(std::uint64_t top_bits) {
    return static_cast<unsigned>(((top_bits >> 7) * 0x0102040810204080u) >> 56);
}

// The top bit of every byte of x that is zero, exactly (no carries between
// bytes).
TRIFACET_ALWAYS_INLINE std::uint64_t zero_bytes(std::uint64_t x) {
    return ~(((x & (0x7f * ones)) + 0x7f * ones) | x) & (0x80 * ones);
}

// The top bit of every byte of x = bytes ^ '0' that is not a digit: digits
// are 0 to 9 there, and only they keep the top bit clear when 0x76 is added.
TRIFACET_ALWAYS_INLINE std::uint64_t non_digits(std::uint64_t x) {
    return (((x & (0x7f * ones)) + 0x76 * ones) | x) & (0x80 * ones);
}

TRIFACET_ALWAYS_INLINE unsigned byte_mask16(const char* p, unsigned char c) {
    return gather8(zero_bytes(load_le64(p) ^ (c * ones))) | gather8(zero_bytes(load_le64(p + 8) ^ (c * ones))) << 8;
}

TRIFACET_ALWAYS_INLINE unsigned lf_mask16(const char* p) { return byte_mask16(p, '\n'); }
TRIFACET_ALWAYS_INLINE unsigned line_end_mask16(const char* p) { return byte_mask16(p, '\n') | byte_mask16(p, '\r'); }
TRIFACET_ALWAYS_INLINE unsigned point_mask16(const char* p) { return byte_mask16(p, '.'); }

TRIFACET_ALWAYS_INLINE unsigned digit_mask16(const char* p) {
    const std::uint64_t lo = non_digits(load_le64(p) ^ (0x30 * ones));
    const std::uint64_t hi = non_digits(load_le64(p + 8) ^ (0x30 * ones));
    return gather8(~lo & (0x80 * ones)) | gather8(~hi & (0x80 * ones)) << 8;
}

// Digits of x = bytes ^ '0' in its low bytes: how many lead (0 to 8).
TRIFACET_ALWAYS_INLINE int leading_digits(std::uint64_t x) {
    const std::uint64_t non_digit = non_digits(x);
    return non_digit ? std::countr_zero(non_digit) >> 3 : 8;
}

// The value of eight digit values, the first in the lowest byte.
TRIFACET_ALWAYS_INLINE std::uint64_t eight_digits(std::uint64_t x) {
    x = x * 10 + (x >> 8);
    x = (((x & 0x000000ff000000ffu) * (100 + (1000000ull << 32))) +
         (((x >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32)))) >> 32;
    return x & 0xffffffffu;
}

// The value of the first n (1 to 8) digit values of x.
TRIFACET_ALWAYS_INLINE std::uint64_t first_digits(std::uint64_t x, int n) {
    if (n <= 4) {
        // Half the work for short runs: four digit values in 32 bits.
        std::uint32_t y = static_cast<std::uint32_t>(x << (8 * (4 - n)));
        y = y * 10 + (y >> 8);
        return (((y & 0x00ff00ffu) * (1u + (100u << 16))) >> 16) & 0xffffu;
    }
    return eight_digits(x << (8 * (8 - n)));
}

// The value of the n digits at p, n up to 19; reads whole words up to 7
// bytes past the digits.
TRIFACET_ALWAYS_INLINE std::uint64_t digits_value(const char* p, unsigned n) {
    std::uint64_t m = 0;
    for (; n >= 8; n -= 8, p += 8) m = m * 100000000u + eight_digits(load_le64(p) ^ (0x30 * ones));
    if (n > 0) m = m * pow10_u64[n] + first_digits(load_le64(p) ^ (0x30 * ones), static_cast<int>(n));
    return m;
}

TRIFACET_ALWAYS_INLINE std::uint64_t number_value15(const char* e, unsigned nd, unsigned nfrac, bool point) {
    return detail::value_around_point(e, nd, nfrac, point, digits_value);
}

using plain::round_fixed4;

}  // namespace words

// ---------------------------------------------------------------------------
// SSE2: sixteen bytes at a time; x86 only, so little-endian.
#if defined(TRIFACET_HAVE_SSE2)
namespace sse2 {

inline constexpr const char* name = "sse2";
inline constexpr bool word_at_a_time = true;

using words::digits_value;
using words::load_le32;
using words::load_le64;
using words::store_le64;

TRIFACET_ALWAYS_INLINE __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

TRIFACET_ALWAYS_INLINE unsigned lf_mask16(const char* p) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), _mm_set1_epi8('\n'))));
}

TRIFACET_ALWAYS_INLINE unsigned line_end_mask16(const char* p) {
    const __m128i v = load16(p);
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
}

TRIFACET_ALWAYS_INLINE unsigned digit_mask16(const char* p) {
    // '0' to '9' moved to the lowest ten signed byte values.
    const __m128i low = _mm_add_epi8(load16(p), _mm_set1_epi8(static_cast<char>(-128 - '0')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(low, _mm_set1_epi8(-128 + 10))));
}

TRIFACET_ALWAYS_INLINE unsigned point_mask16(const char* p) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), _mm_set1_epi8('.'))));
}

// Bytes 0 to k - 1 set, for k from 0 to 16.
TRIFACET_ALWAYS_INLINE __m128i mask_first(unsigned k) {
    static constexpr unsigned char window[32] = {
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 - k));
}

TRIFACET_ALWAYS_INLINE std::uint64_t number_value15(const char* e, unsigned nd, unsigned nfrac, bool point) {
    // The digits without the point, right-aligned in 16 bytes: from the
    // bytes that end at the number's end, and before the point from those
    // that end one earlier. Then their value, two digits, four, eight at a
    // time.
    const __m128i here = load16(e - 16);
    const __m128i before = load16(e - 17);
    const __m128i shifted = mask_first(point ? 16 - nfrac : 0);
    const __m128i joined = _mm_or_si128(_mm_and_si128(shifted, before), _mm_andnot_si128(shifted, here));
    const __m128i values = _mm_andnot_si128(mask_first(16 - nd), _mm_sub_epi8(joined, _mm_set1_epi8('0')));
    const __m128i zero = _mm_setzero_si128();
    const __m128i tens = _mm_set1_epi32(10 << 0 | 1 << 16);
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(values, zero), tens),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(values, zero), tens));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(100 | 1 << 16));
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32(10000 | 1 << 16));
    // The low eight bytes: the first eight digits' value and the last's.
#if defined(TRIFACET_SSE2_64)
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
#else
    std::uint64_t both;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&both), eights);
#endif
    return (both & 0xffffffffu) * 100000000u + (both >> 32);
}

TRIFACET_ALWAYS_INLINE void round_fixed4(const double* c, int n, double limit, double margin,
                                         std::int32_t* whole, std::int32_t* frac, unsigned& ok, unsigned& neg) {
    const __m128d abs = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d scale = _mm_set1_pd(1e4);
    const __m128d magic = _mm_set1_pd(0x1p52);
    for (int k = 0; k < n; k += 2) {
        const __m128d v = _mm_loadu_pd(c + k);
        const __m128d a = _mm_and_pd(v, abs);
        const __m128d y = _mm_mul_pd(a, scale);
        const __m128d r = _mm_sub_pd(_mm_add_pd(y, magic), magic);
        const __m128d off = _mm_and_pd(_mm_sub_pd(y, r), abs);
        const __m128d certain = _mm_and_pd(_mm_cmplt_pd(a, _mm_set1_pd(limit)),
                                           _mm_cmplt_pd(off, _mm_set1_pd(0.5 - margin)));
        const __m128i w = _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(r, _mm_set1_pd(0.5)), _mm_set1_pd(1e-4)));
        const __m128i f = _mm_cvttpd_epi32(_mm_sub_pd(r, _mm_mul_pd(_mm_cvtepi32_pd(w), scale)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(whole + k), w);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(frac + k), f);
        ok |= static_cast<unsigned>(_mm_movemask_pd(certain)) << k;
        neg |= static_cast<unsigned>(_mm_movemask_pd(v)) << k;
    }
}

}  // namespace sse2
#endif

// ---------------------------------------------------------------------------
// The one in use. TRIFACET_PLAIN and TRIFACET_NO_SSE2 choose the others, so
// that they are built and tested here too.
#if defined(TRIFACET_PLAIN)
namespace kernel = plain;
#elif defined(TRIFACET_HAVE_SSE2) && !defined(TRIFACET_NO_SSE2)
namespace kernel = sse2;
#else
namespace kernel = words;
#endif

}  // namespace trifacet
