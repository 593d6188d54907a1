// Triangle output: the RAW writer, the "%.4f" number fields and write_face.
#include <charconv>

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

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_pair(char* out, unsigned v) {
    std::memcpy(out, digit_pairs + 2 * v, 2);
    return out + 2;
}

char* put_uint(char* out, std::uint64_t v) {
    char tmp[20];
    char* p = tmp + sizeof tmp;
    while (v >= 100) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * v, 2);
    } else {
        *--p = static_cast<char>('0' + v);
    }
    const std::size_t n = static_cast<std::size_t>(tmp + sizeof tmp - p);
    std::memcpy(out, p, n);
    return out + n;
}

// round(m * 10^4 / 2^s), ties to even, for m < 2^53 and 1 <= s.
std::uint64_t scaled_round(std::uint64_t m, int s) {
    // m * 10^4 < 2^67 does not fit one word: keep it as hi * 2^64 + lo.
    const std::uint64_t t_lo = (m & 0xffffffffu) * 10000u;  // < 2^46
    const std::uint64_t t_hi = (m >> 32) * 10000u;           // < 2^35
    const std::uint64_t lo = t_lo + (t_hi << 32);
    const std::uint64_t hi = (t_hi >> 32) + (lo < t_lo ? 1u : 0u);
    if (s >= 68) return 0;  // below one half
    std::uint64_t q, rem_hi, rem_lo, half_hi, half_lo;
    if (s < 64) {
        q = (lo >> s) | (hi << (64 - s));
        rem_hi = 0;
        rem_lo = lo & ((std::uint64_t{1} << s) - 1);
        half_hi = 0;
        half_lo = std::uint64_t{1} << (s - 1);
    } else {
        const int t = s - 64;  // 0..3
        q = hi >> t;
        rem_hi = hi & ((std::uint64_t{1} << t) - 1);
        rem_lo = lo;
        half_hi = t == 0 ? 0 : std::uint64_t{1} << (t - 1);
        half_lo = t == 0 ? std::uint64_t{1} << 63 : 0;
    }
    const bool above = rem_hi > half_hi || (rem_hi == half_hi && rem_lo > half_lo);
    const bool tie = rem_hi == half_hi && rem_lo == half_lo;
    if (above || (tie && (q & 1))) ++q;
    return q;
}

}  // namespace

char* put_field(char* out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool neg = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7ff) {
        *out++ = neg ? '-' : '+';
        std::memcpy(out, frac ? "NAN" : "INF", 3);
        return out + 3;
    }
    if (!(v < 1e14 && v > -1e14)) {
        // Large magnitudes: the exact expansion, as "%.4f" gives it.
        return std::to_chars(out, out + max_field, v, std::chars_format::fixed, 4).ptr;
    }
    if (neg) *out++ = '-';  // -0.0 and values that round to zero included

    // |v| = m * 2^e exactly; n = |v| * 10^4 rounded to nearest, ties to even.
    const std::uint64_t m = biased ? frac | (std::uint64_t{1} << 52) : frac;
    const int e = (biased ? biased : 1) - 1075;
    const std::uint64_t n = e >= 0 ? (m << e) * 10000u : scaled_round(m, -e);

    out = put_uint(out, n / 10000);
    *out++ = '.';
    const unsigned f = static_cast<unsigned>(n % 10000);
    out = put_pair(out, f / 100);
    return put_pair(out, f % 100);
}

// ---------------------------------------------------------------------------
// write_face

namespace {

char* put_corner(char* out, double x, double y, double z) {
    out = put_field(out, x);
    *out++ = ' ';
    out = put_field(out, y);
    *out++ = ' ';
    out = put_field(out, z);
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

char* put_line_end(char* out) {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

}  // namespace

void write_face(const face& f, raw_writer& raw_out_file) {
    // Six corner lines and two empty lines at most.
    static_assert(6 * (3 * (max_field + 1) + 2) + 4 <= raw_writer::max_reserve);
    char* const start = raw_out_file.reserve(raw_writer::max_reserve);
    char* p = start;
    char* const c1 = p;
    p = put_corner(p, f.x1, f.y1, f.z1);
    const std::size_t n1 = static_cast<std::size_t>(p - c1);
    p = put_corner(p, f.x2, f.y2, f.z2);
    char* const c3 = p;
    p = put_corner(p, f.x3, f.y3, f.z3);
    const std::size_t n3 = static_cast<std::size_t>(p - c3);
    p = put_line_end(p);
    if (f.npnts == 4) {
        // The diagonal's corners are written again: copy their text.
        std::memcpy(p, c1, n1);
        p += n1;
        std::memcpy(p, c3, n3);
        p += n3;
        p = put_corner(p, f.x4, f.y4, f.z4);
        p = put_line_end(p);
    }
    raw_out_file.commit(p);
}

}  // namespace trifacet
