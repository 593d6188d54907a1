// The DXF face scanner: the line reader, coordinate conversion and read_face.
#include <cfloat>
#include <charconv>
#include <limits>
#include <system_error>

#include "face.h"

namespace trifacet {

// ---------------------------------------------------------------------------
// Line reader

line_reader::line_reader(std::FILE* f, std::size_t block)
    : file_(f), block_(block < max_line ? max_line : block) {
    // Room in front of the block for the unfinished tail of the last one.
    buf_.reset(new char[max_line + block_]);
    pos_ = end_ = buf_.get();
}

line_reader::line_reader(const char* data, std::size_t size) : eof_(true) {
    pos_ = size ? data : "";
    end_ = pos_ + size;
}

bool line_reader::next_slow() {
    for (;;) {
        const std::size_t avail = static_cast<std::size_t>(end_ - pos_);
        if (eof_) {
            // A failed read yields no line, as fgets gives none; a last line
            // without LF is handed out whole.
            if (avail == 0 || error_) return false;
            take(end_);
            return true;
        }
        // Fewer than 79 bytes and no LF left: keep them and read on.
        char* base = buf_.get();
        std::memmove(base, pos_, avail);
        const std::size_t got = std::fread(base + avail, 1, block_, file_);
        if (got < block_) {
            eof_ = true;
            error_ = std::ferror(file_) != 0;
        }
        pos_ = base;
        end_ = base + avail + got;
        const std::size_t n = avail + got < max_line ? avail + got : max_line;
        if (const void* nl = std::memchr(pos_, '\n', n)) {
            take(static_cast<const char*>(nl) + 1);
            return true;
        }
        if (n == max_line) {
            take(pos_ + max_line);
            return true;
        }
    }
}

// ---------------------------------------------------------------------------
// Coordinates

namespace {

constexpr double pow10_exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Larger exponents than this make every nonzero mantissa of a 79-character
// line overflow or underflow; clamping keeps the arithmetic in range.
constexpr int exponent_clamp = 100000;

}  // namespace

double parse_coord(const char* p, const char* end) {
    while (p < end && is_space(*p)) ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
        if (end - p >= 3) {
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
    const char* const digits = p;

    // Mantissa: up to 19 significant digits in an integer, and the power of
    // ten that scales it. More digits than that go to the exact slow path.
    std::uint64_t m = 0;
    int nd = 0;      // significant digits held in m
    int scale = 0;   // value = m * 10^scale (before the exponent)
    bool any = false;
    bool many = false;
    while (p < end && is_digit(*p)) {
        any = true;
        if (m != 0 || *p != '0') {
            if (nd < 19) {
                m = m * 10 + static_cast<std::uint64_t>(*p - '0');
                ++nd;
            } else {
                many = true;
                ++scale;
            }
        }
        ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && is_digit(*p)) {
            any = true;
            if (m != 0 || *p != '0') {
                if (nd < 19) {
                    m = m * 10 + static_cast<std::uint64_t>(*p - '0');
                    ++nd;
                    --scale;
                } else {
                    many = true;
                }
            } else {
                --scale;
            }
            ++p;
        }
    }
    if (!any) return 0.0;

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
    const int e10 = scale + exp;
    if (m == 0) {
        v = 0.0;
    } else if (!many && nd <= 15 && e10 >= -22 && e10 <= 22) {
        // m < 10^15 < 2^53 and 10^|e10| are exact doubles, so one rounded
        // operation gives the correctly rounded result.
        const double dm = static_cast<double>(m);
        v = e10 < 0 ? dm / pow10_exact[-e10] : dm * pow10_exact[e10];
    } else {
        const auto r = std::from_chars(digits, p, v, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // The decimal exponent of the leading digit tells the direction.
            v = nd + e10 > 0 ? DBL_MAX : 0.0;
        }
    }
    return neg ? -v : v;
}

// ---------------------------------------------------------------------------
// read_face

bool read_face_body(line_reader& in, std::int16_t layer, face& f,
                    std::FILE* messages) {
    // The layer pair. A pair cut off by the end of the input ends the face
    // without a warning.
    if (!in.next()) return false;
    const std::int16_t code = parse_int16(in.str(), in.str_end());
    if (!in.next()) return false;
    if (code != 8 && messages) std::fputs("WARNING...LAYER...MISSED\n", messages);
    const std::int16_t value = parse_int16(in.str(), in.str_end());
    if (layer != -1 && value != layer) return false;

    f.x1 = f.y1 = f.z1 = 0.0;
    f.x2 = f.y2 = f.z2 = 0.0;
    f.x3 = f.y3 = f.z3 = 0.0;
    f.x4 = f.y4 = f.z4 = 0.0;
    for (;;) {
        // A face cut short by the end of the input is dropped.
        if (!in.next()) return false;
        const std::int16_t key = parse_int16(in.str(), in.str_end());
        if (!in.next()) return false;
        double* target;
        switch (key) {
            case 10: target = &f.x1; break;
            case 20: target = &f.y1; break;
            case 30: target = &f.z1; break;
            case 11: target = &f.x2; break;
            case 21: target = &f.y2; break;
            case 31: target = &f.z2; break;
            case 12: target = &f.x3; break;
            case 22: target = &f.y3; break;
            case 32: target = &f.z3; break;
            case 13: target = &f.x4; break;
            case 23: target = &f.y4; break;
            case 33: target = &f.z4; break;
            default: continue;
        }
        *target = parse_coord(in.str(), in.str_end());
        if (key == 33) {
            f.npnts = 4;
            return true;
        }
    }
}

}  // namespace trifacet
