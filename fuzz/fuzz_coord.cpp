// The coordinate parser against strtod on the same decimal text, in the C
// locale (strtod's overflow to infinity is the largest double here); and the
// face scanner, which reads coordinate lines by its own fast paths, against
// the parser on the same text as a line of a face.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "face.h"
#include "string_sink.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The longest prefix of [p, end) in plain decimal notation, after blanks and
// a sign: what both parsers must read alike. Empty when there is none.
std::string decimal_prefix(const char* p, const char* end, bool& special) {
    special = false;
    const char* s = p;
    while (s < end && (*s == ' ' || (*s >= '\t' && *s <= '\r'))) ++s;
    const char* start = s;
    if (s < end && (*s == '+' || *s == '-')) {
        ++s;
        if (end - s >= 3 && (std::memcmp(s, "INF", 3) == 0 || std::memcmp(s, "NAN", 3) == 0)) {
            special = true;
            return std::string(start, s + 3);
        }
    }
    const char* m = s;
    while (s < end && digit(*s)) ++s;
    if (s < end && *s == '.') ++s;
    while (s < end && digit(*s)) ++s;
    if (s - m == 0 || (s - m == 1 && *m == '.')) return std::string();
    if (s < end && (*s == 'e' || *s == 'E')) {
        const char* e = s + 1;
        if (e < end && (*e == '+' || *e == '-')) ++e;
        if (e < end && digit(*e)) {
            while (e < end && digit(*e)) ++e;
            s = e;
        }
    }
    return std::string(start, s);
}

using trifacet_test::append;

// The first number field that the conversion writes for a face whose first
// corner is (text, 0, 0).
std::string first_field_of_face(const std::string& line) {
    const std::string dxf = "3DFACE\n  8\n0\n 10\n" + line +
                            " 20\n0\n 30\n0\n 11\n5\n 21\n6\n 31\n7\n 12\n8\n 22\n9\n 32\n10\n"
                            " 13\n11\n 23\n12\n 33\n13\n";
    std::string raw;
    {
        trifacet::line_reader in(dxf.data(), dxf.size(), 4096);
        trifacet::raw_writer out(append, &raw, trifacet::raw_writer::max_reserve);
        trifacet::convert(in, -1, out, nullptr);
        out.flush();
    }
    return raw.substr(0, raw.find(' '));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* p = reinterpret_cast<const char*>(data);
    const double got = trifacet::parse_coord(p, p + size);
    bool special = false;
    const std::string text = decimal_prefix(p, p + size, special);
    double want;
    if (special) {
        const bool neg = text[0] == '-';
        if (text[1] == 'I') {
            want = neg ? -INFINITY : INFINITY;
        } else {
            if (!std::isnan(got) || std::signbit(got) != neg) std::abort();
            return 0;
        }
    } else if (text.empty()) {
        want = 0.0;
    } else {
        want = std::strtod(text.c_str(), nullptr);
        if (std::isinf(want)) want = std::copysign(DBL_MAX, want);
    }
    std::uint64_t a, b;
    std::memcpy(&a, &got, 8);
    std::memcpy(&b, &want, 8);
    if (a != b) std::abort();

    // A line of up to 79 characters with no LF in it, ended by LF.
    if (size < 79 && std::memchr(p, '\n', size) == nullptr) {
        char field[trifacet::max_field];
        const std::string line = std::string(p, size) + "\n";
        const std::string expected(field, trifacet::put_field(field, trifacet::parse_coord(p, p + size)));
        if (first_field_of_face(line) != expected) std::abort();
    }
    return 0;
}
