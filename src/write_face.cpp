// Triangle output: a face as one or two RAW triangle records.
#include "face.h"
#include "number_fields.h"

namespace trifacet {

namespace {

char* put_line_end(char* out) {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

// The twelve coordinates of a face, rounded to four decimals together.
// Where the rounding is certain (as in field) bit k of ok is set and
// |c[k]| * 10^4 rounds to whole[k] * 10^4 + frac[k]; the others are written
// by the exact path.
struct rounded_face {
    std::int32_t whole[12];
    std::int32_t frac[12];
    unsigned ok = 0;
    unsigned neg = 0;  // bit k: c[k] has its sign bit set

    explicit rounded_face(const double* c) { kernel::round_fixed4(c, 12, fast_limit, tie_margin, whole, frac, ok, neg); }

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
