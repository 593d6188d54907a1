// The fast paths at the edges of what they recognise: every byte that lies
// next to a digit class in code lines, layer values and coordinates, and
// numbers cut by the 79-character read, against plain rules written here
// from the format alone.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "face.h"
#include "string_sink.h"

namespace {

// ---------------------------------------------------------------------------
// The plain rules, byte by byte, sharing nothing with the converter but
// corner reduction (which has its own table test).
namespace plain {

// What fgets(str, 80, f) reads, line by line.
std::vector<std::string> lines(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t n = 0;
        while (i + n < bytes.size() && n < 79) {
            ++n;
            if (bytes[i + n - 1] == '\n') break;
        }
        out.push_back(bytes.substr(i, n));
        i += n;
    }
    return out;
}

bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// atol, then the low 16 bits.
std::int16_t int16(const std::string& s) {
    std::size_t p = 0;
    while (p < s.size() && space(s[p])) ++p;
    bool neg = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) neg = s[p++] == '-';
    unsigned v = 0;
    while (p < s.size() && digit(s[p])) v = (v * 10 + static_cast<unsigned>(s[p++] - '0')) & 0xffff;
    if (neg) v = (0x10000 - v) & 0xffff;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

// Plain decimal notation, then strtod on exactly that text.
double coord(const std::string& s) {
    std::size_t p = 0;
    while (p < s.size() && space(s[p])) ++p;
    std::string t;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        t += s[p++];
        if (s.compare(p, 3, "INF") == 0) return std::copysign(std::numeric_limits<double>::infinity(), t == "-" ? -1.0 : 1.0);
        if (s.compare(p, 3, "NAN") == 0) return std::copysign(std::numeric_limits<double>::quiet_NaN(), t == "-" ? -1.0 : 1.0);
    }
    int digits = 0;
    bool point = false;
    for (; p < s.size(); ++p) {
        if (digit(s[p])) {
            ++digits;
        } else if (s[p] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        t += s[p];
    }
    if (digits == 0) return 0.0;
    if (p < s.size() && (s[p] == 'E' || s[p] == 'e')) {
        std::size_t q = p + 1;
        if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
        if (q < s.size() && digit(s[q])) {
            while (q < s.size() && digit(s[q])) ++q;
            t += s.substr(p, q - p);
        }
    }
    const double v = std::strtod(t.c_str(), nullptr);
    return std::isinf(v) ? std::copysign(DBL_MAX, v) : v;
}

std::string field(double v) {
    if (std::isinf(v)) return v < 0 ? "-INF" : "+INF";
    if (std::isnan(v)) return std::signbit(v) ? "-NAN" : "+NAN";
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

struct result {
    std::string raw;
    std::size_t warnings = 0;
};

// The whole conversion, step by step as the format is read.
result convert(const std::string& dxf, std::int16_t layer) {
    const std::vector<std::string> l = lines(dxf);
    result r;
    std::size_t i = 0;
    while (i < l.size()) {
        if (l[i++].compare(0, 6, "3DFACE") != 0) continue;
        if (i + 1 >= l.size()) break;  // the layer pair cut short
        if (int16(l[i]) != 8) ++r.warnings;
        const std::int16_t face_layer = int16(l[i + 1]);
        i += 2;
        if (layer != -1 && face_layer != layer) continue;
        trifacet::face f{};
        double* const corner[] = {&f.x1, &f.x2, &f.x3, &f.x4, &f.y1, &f.y2, &f.y3, &f.y4,
                                  &f.z1, &f.z2, &f.z3, &f.z4};
        bool whole = false;
        while (i + 1 < l.size()) {
            const std::int16_t key = int16(l[i]);
            const std::string& value = l[i + 1];
            i += 2;
            if (key >= 10 && key <= 33 && key % 10 < 4) *corner[(key / 10 - 1) * 4 + key % 10] = coord(value);
            if (key == 33) {
                whole = true;
                break;
            }
        }
        if (!whole) break;  // cut short by the end: dropped
        f.npnts = 4;
        if (!trifacet::reduce_face(f)) continue;
        const double* const c[4][3] = {
            {&f.x1, &f.y1, &f.z1}, {&f.x2, &f.y2, &f.z2}, {&f.x3, &f.y3, &f.z3}, {&f.x4, &f.y4, &f.z4}};
        auto put = [&](int k) {
            r.raw += field(*c[k][0]) + " " + field(*c[k][1]) + " " + field(*c[k][2]) + "\r\n";
        };
        put(0), put(1), put(2), r.raw += "\r\n";
        if (f.npnts == 4) put(0), put(2), put(3), r.raw += "\r\n";
    }
    return r;
}

}  // namespace plain

// The converter on text in memory, in a small block and in one.
void expect_as_plain(const std::string& dxf, const std::string& what) {
    const plain::result expected = plain::convert(dxf, -1);
    for (std::size_t block : {std::size_t{97}, std::size_t{4096}}) {
        std::string raw;
        std::FILE* messages = std::tmpfile();
        {
            trifacet::line_reader in(dxf.data(), dxf.size(), block);
            trifacet::raw_writer out(trifacet_test::append, &raw);
            trifacet::convert(in, -1, out, messages);
            out.flush();
        }
        const long warned = std::ftell(messages);
        std::fclose(messages);
        ASSERT_EQ(raw, expected.raw) << what << ", block " << block;
        ASSERT_EQ(static_cast<std::size_t>(warned), expected.warnings * std::strlen("WARNING...LAYER...MISSED\n"))
            << what << ", block " << block;
    }
}

// A face in the usual layout, as lines without their line end: the entity
// pair, the layer pair, then groups 10, 20, 30, 11, ... 33. The coordinates
// take the forms that the fast paths know: short, up to 15 and up to 19
// digits, integers, exponents, signs.
std::vector<std::string> usual_face(const std::string& blanks) {
    const char* const values[12] = {"12.5",  "-7",      "0.125",        "123456.7890123",
                                    "-1234567.891234567", "1.5E3", "+3.25", "98765432109876.5",
                                    "-0.0625", "4", "5.5", "-2"};
    std::vector<std::string> face = {blanks + "0", "3DFACE", blanks + "8", "0"};
    const int usual[12] = {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33};
    for (int k = 0; k < 12; ++k) {
        face.push_back(blanks + std::to_string(usual[k]));
        face.push_back(values[k]);
    }
    return face;
}

std::string joined(const std::vector<std::string>& face, const char* end) {
    std::string s;
    for (const std::string& l : face) s += l + end;
    return s;
}

// The bytes next to each class of character that a fast path tells apart
// by arithmetic or by comparison.
const char neighbours[] = {'/', ':', '-', '.', '+', ' ', '\t', '\r', '\n', 'E', 'e', '\0', '\x7f', '\x80', '\xff'};

// Lines 2 to the end of a face: the layer's code line and value, and every
// corner code line and coordinate.
constexpr std::size_t first_varied = 2;

TEST(Boundary, BytesNextToTheDigitsReadAsThePlainRulesSay) {
    for (const std::string blanks : {"  ", " ", ""}) {
        const std::vector<std::string> face = usual_face(blanks);
        for (const char* end : {"\n", "\r\n"}) {
            // A face before teaches the scanner the form of the code lines; a
            // face after shows how the pairing goes on.
            const std::string before = joined(face, end), after = before;
            for (std::size_t line = first_varied; line < face.size(); ++line) {
                const std::string& text = face[line];
                for (std::size_t at = 0; at <= text.size(); ++at) {
                    for (const char b : neighbours) {
                        for (const bool replace : {false, true}) {
                            if (replace && at == text.size()) continue;
                            std::vector<std::string> varied = face;
                            varied[line] = text.substr(0, at) + b + text.substr(at + (replace ? 1 : 0));
                            const std::string& v = varied[line];
                            const std::string what = "line " + std::to_string(line) + " \"" + v + "\"" +
                                                     (end[0] == '\r' ? " CR LF" : " LF");
                            ASSERT_EQ(trifacet::parse_int16(v.data(), v.data() + v.size()), plain::int16(v)) << what;
                            const double c = trifacet::parse_coord(v.data(), v.data() + v.size());
                            const double p = plain::coord(v);
                            ASSERT_TRUE(std::memcmp(&c, &p, sizeof c) == 0 || (std::isnan(c) && std::isnan(p)))
                                << what << ": " << c << " against " << p;
                            expect_as_plain(before + joined(varied, end) + after, what);
                        }
                    }
                }
            }
        }
    }
}

// A line of blanks and a number that the 79-character read cuts: the first
// read ends inside the number, and the rest of it is the next line. Cut at
// every position of the sign, the integer digits, the point, the decimals
// and the exponent, in each kind of line.
TEST(Boundary, NumbersCutByTheLineLimitReadAsThePlainRulesSay) {
    const char* const numbers[] = {"-12.345E+12", "+0.5e-3", "123456789.123456789", "-1234567.1234567", "65546"};
    const std::vector<std::string> face = usual_face("  ");
    for (const char* end : {"\n", "\r\n"}) {
        const std::string before = joined(face, end);
        for (std::size_t line = first_varied; line < face.size(); ++line) {
            for (const std::string number : numbers) {
                for (std::size_t cut = 1; cut < number.size(); ++cut) {
                    std::vector<std::string> varied = face;
                    varied[line] = std::string(79 - cut, ' ') + number;
                    expect_as_plain(before + joined(varied, end) + before,
                                    "line " + std::to_string(line) + " " + number + " cut after " +
                                        std::to_string(cut));
                }
            }
        }
    }
}

}  // namespace
