// Triangle output: the RAW writer, the "%.4f" number fields and write_face.
#include <bit>
#include <charconv>
#include <cmath>

#include "face.h"

namespace trifacet {

// ---------------------------------------------------------------------------
// RAW writer

namespace {

bool write_stream(void* ctx, const char* data, std::size_t n) {
    return std::fwrite(data, 1, n, static_cast<std::FILE*>(ctx)) == n;
}

}  // namespace

raw_writer::raw_writer(std::FILE* f, std::size_t block)
    : raw_writer(write_stream, f, block) {}

raw_writer::raw_writer(sink_fn sink, void* ctx, std::size_t block)
    : sink_(sink), ctx_(ctx) {
    if (block < max_reserve) block = max_reserve;
    buf_.reset(new char[block]);
    cur_ = buf_.get();
    cap_end_ = cur_ + block;
}

bool raw_writer::flush() {
    char* const base = buf_.get();
    if (!failed_ && cur_ != base) failed_ = !sink_(ctx_, base, static_cast<std::size_t>(cur_ - base));
    cur_ = base;
    return !failed_;
}

// ---------------------------------------------------------------------------
// Number fields

namespace {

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
constexpr four_digit_table four{};

// For the word paths: the digits of every number below 10^4 without leading
// zeros in the low bytes of a little-endian word, their number in the top
// byte.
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
constexpr leading_digit_table leading{};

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
TRIFACET_ALWAYS_INLINE std::uint64_t scaled_round(std::uint64_t m, int s) {
    const int shift = s - 4;
    if (shift >= 64) return 0;  // below one half
    const std::uint64_t t = m * 625u;
    const std::uint64_t q = t >> shift;
    const std::uint64_t rem = t & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // Rounded without a branch on the data.
    return q + (static_cast<std::uint64_t>(rem > half) | (static_cast<std::uint64_t>(rem == half) & q));
}

// Writes ip (below 10^8), a point and the four decimals fp in whole words,
// without a loop over the digits. Writes up to 16 bytes.
TRIFACET_ALWAYS_INLINE char* put_fixed4(char* out, std::uint64_t ip, std::uint64_t fp) {
    if (ip < 10000) {
        const std::uint64_t text = leading.text[ip];
        std::memcpy(out, &text, 8);
        out += text >> 56;
    } else {
        const std::uint64_t text = leading.text[ip / 10000];
        std::memcpy(out, &text, 8);
        out += text >> 56;
        std::memcpy(out, four.digits[ip % 10000], 4);
        out += 4;
    }
    std::uint32_t frac_digits;
    std::memcpy(&frac_digits, four.digits[fp], 4);
    const std::uint64_t point_frac = static_cast<std::uint64_t>(frac_digits) << 8 | '.';
    std::memcpy(out, &point_frac, 8);
    return out + 5;
}

// Writes n / 10^4 with four decimals, for n below 10^12, the same way.
TRIFACET_ALWAYS_INLINE char* fixed4_word(char* out, std::uint64_t n) {
    const std::uint64_t ip = n / 10000;
    return put_fixed4(out, ip, n - ip * 10000);
}

// Writes n / 10^4 with four decimals.
TRIFACET_ALWAYS_INLINE char* fixed4(char* out, std::uint64_t n) {
    if constexpr (word_at_a_time) {
        if (n < 1000000000000u) return fixed4_word(out, n);
    }
    const std::uint64_t ip = n / 10000;
    const std::uint64_t fp = n - ip * 10000;
    out = put_uint(out, ip);
    *out++ = '.';
    std::memcpy(out, four.digits[fp], 4);
    return out + 4;
}

// Every value: exact integer arithmetic on the double's bits.
TRIFACET_NOINLINE char* field_exact(char* out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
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

// Below 10^8, |v| * 10^4 as a double is within 2^-14 of the exact product:
// unless it lies within tie_margin of a half, it rounds the same way. (And
// the integer digits are fewer than nine.)
constexpr double fast_limit = 99999999.0;
constexpr double tie_margin = 0x1p-11;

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
            if constexpr (word_at_a_time) return fixed4_word(out, n);  // n < 10^12
            return fixed4(out, n);
        }
    }
    return field_exact(out, v);
}

}  // namespace

char* put_field(char* out, double v) { return field(out, v); }

// ---------------------------------------------------------------------------
// write_face

namespace {

char* put_line_end(char* out) {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

#if defined(TRIFACET_SSE2)
// The twelve coordinates of a face, rounded to four decimals two at a time.
// Where the rounding is certain (below fast_limit and not near a tie, as in
// field) bit k of ok is set and |c[k]| * 10^4 rounds to whole[k] * 10^4 +
// frac[k].
struct rounded_face {
    std::int32_t whole[12];
    std::int32_t frac[12];
    unsigned ok = 0;
    unsigned neg = 0;  // bit k: c[k] has its sign bit set

    explicit rounded_face(const double* c) {
        const __m128d abs = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
        const __m128d scale = _mm_set1_pd(1e4);
        // Adding and taking away 2^52 rounds to an integer, ties to even.
        const __m128d magic = _mm_set1_pd(0x1p52);
        for (int k = 0; k < 12; k += 2) {
            const __m128d v = _mm_loadu_pd(c + k);
            const __m128d a = _mm_and_pd(v, abs);
            const __m128d y = _mm_mul_pd(a, scale);
            const __m128d n = _mm_sub_pd(_mm_add_pd(y, magic), magic);
            const __m128d off = _mm_and_pd(_mm_sub_pd(y, n), abs);
            const __m128d certain = _mm_and_pd(_mm_cmplt_pd(a, _mm_set1_pd(fast_limit)),
                                               _mm_cmplt_pd(off, _mm_set1_pd(0.5 - tie_margin)));
            // (n + 1/2) / 10^4 is never within 10^-5 of an integer, so the
            // rounded product truncates to n / 10^4 exactly; the rest is
            // exact in doubles.
            const __m128i w = _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(n, _mm_set1_pd(0.5)), _mm_set1_pd(1e-4)));
            const __m128i r = _mm_cvttpd_epi32(_mm_sub_pd(n, _mm_mul_pd(_mm_cvtepi32_pd(w), scale)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(whole + k), w);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(frac + k), r);
            ok |= static_cast<unsigned>(_mm_movemask_pd(certain)) << k;
            neg |= static_cast<unsigned>(_mm_movemask_pd(v)) << k;
        }
    }

    // Writes coordinate k, as field writes it.
    TRIFACET_ALWAYS_INLINE char* put(char* out, int k, const double* c) const {
        if ((ok >> k & 1) == 0) return field_exact(out, c[k]);
        *out = '-';  // kept for -0.0 and values that round to zero too
        out += neg >> k & 1;
        return put_fixed4(out, static_cast<std::uint32_t>(whole[k]), static_cast<std::uint32_t>(frac[k]));
    }

    TRIFACET_ALWAYS_INLINE char* put_corner(char* out, int corner, const double* c) const {
        out = put(out, 3 * corner, c);
        *out++ = ' ';
        out = put(out, 3 * corner + 1, c);
        *out++ = ' ';
        out = put(out, 3 * corner + 2, c);
        return put_line_end(out);
    }
};
#else
// The same interface over field.
struct rounded_face {
    explicit rounded_face(const double*) {}

    TRIFACET_ALWAYS_INLINE char* put_corner(char* out, int corner, const double* c) const {
        out = field(out, c[3 * corner]);
        *out++ = ' ';
        out = field(out, c[3 * corner + 1]);
        *out++ = ' ';
        out = field(out, c[3 * corner + 2]);
        return put_line_end(out);
    }
};
#endif

}  // namespace

void write_face(const face& f, raw_writer& raw_out_file) {
    // Six corner lines and two empty lines at most.
    static_assert(6 * (3 * (max_field + 1) + 2) + 4 <= raw_writer::max_reserve);
    double c[12];  // x1, y1, z1, x2, ... z4
    const double* const corners[4][3] = {
        {&f.x1, &f.y1, &f.z1}, {&f.x2, &f.y2, &f.z2}, {&f.x3, &f.y3, &f.z3}, {&f.x4, &f.y4, &f.z4}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) c[3 * k + i] = *corners[k][i];
    const rounded_face r(c);

    char* const start = raw_out_file.reserve(raw_writer::max_reserve);
    char* p = start;
    char* const c1 = p;
    p = r.put_corner(p, 0, c);
    const std::size_t n1 = static_cast<std::size_t>(p - c1);
    p = r.put_corner(p, 1, c);
    char* const c3 = p;
    p = r.put_corner(p, 2, c);
    const std::size_t n3 = static_cast<std::size_t>(p - c3);
    p = put_line_end(p);
    if (f.npnts == 4) {
        // The diagonal's corners are written again: copy their text.
        std::memcpy(p, c1, n1);
        p += n1;
        std::memcpy(p, c3, n3);
        p += n3;
        p = r.put_corner(p, 3, c);
        p = put_line_end(p);
    }
    raw_out_file.commit(p);
}

}  // namespace trifacet
