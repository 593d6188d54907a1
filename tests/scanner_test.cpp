// The line reader against fgets, and the face scanner on small inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "face.h"
#include "string_sink.h"

namespace {

// ---------------------------------------------------------------------------
// Line reader

std::FILE* stream_of(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// The lines fgets(str, 80, f) gives, each up to its terminating zero as
// fgets leaves it: the bytes read are the ones up to the LF or the 79th.
std::vector<std::string> fgets_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::FILE* f = stream_of(bytes);
    long pos = 0;
    char str[80];
    while (std::fgets(str, sizeof str, f)) {
        const long now = std::ftell(f);
        lines.emplace_back(str, static_cast<std::size_t>(now - pos));
        pos = now;
    }
    std::fclose(f);
    return lines;
}

std::vector<std::string> reader_lines(trifacet::line_reader& r) {
    std::vector<std::string> lines;
    while (r.next()) lines.emplace_back(r.str(), r.len());
    // The end stays the end.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(r.next());
    return lines;
}

void expect_same_as_fgets(const std::string& bytes) {
    const auto expected = fgets_lines(bytes);
    for (std::size_t block : {1u, 79u, 100u, 1u << 20}) {
        trifacet::line_reader mem(bytes.data(), bytes.size(), block);
        ASSERT_EQ(reader_lines(mem), expected) << "in memory, block " << block;
    }
    // Small blocks put the block ends everywhere.
    for (std::size_t block : {1u, 2u, 78u, 79u, 80u, 81u, 160u, 4096u}) {
        std::FILE* f = stream_of(bytes);
        trifacet::line_reader r(f, block);
        ASSERT_EQ(reader_lines(r), expected) << "block " << block;
        EXPECT_FALSE(r.failed());
        std::fclose(f);
    }
}

TEST(LineReader, SplitsAsFgetsDoes) {
    const std::string cases[] = {
        "",
        "\n",
        "a",
        "abc\n",
        "abc\r\ndef\r\n",
        "last line without LF\nend",
        std::string(78, 'x') + "\n" + std::string(79, 'y') + "\n" + std::string(80, 'z') + "\n",
        std::string(100, 'q') + "\n",  // 79 characters, then 21 and the LF
        std::string(158, 'w'),
        "cr\ronly\rline\rends\r",
        std::string("nul\0inside\n", 11) + "\x1a" "after eof byte\n",
        std::string(77, 'v') + "\r\n" + std::string(78, 'u') + "\r\n",
    };
    for (const std::string& c : cases) expect_same_as_fgets(c);
}

TEST(LineReader, MatchesFgetsOnRandomBytes) {
    std::mt19937_64 rng(9);
    for (int i = 0; i < 300; ++i) {
        std::string bytes(static_cast<std::size_t>(rng() % 2000), '\0');
        const unsigned lf_every = 1 + static_cast<unsigned>(rng() % 120);
        for (char& c : bytes) {
            const unsigned r = static_cast<unsigned>(rng() % lf_every);
            c = r == 0 ? '\n' : static_cast<char>(rng() % 256);
        }
        expect_same_as_fgets(bytes);
    }
}

// ---------------------------------------------------------------------------
// Face scanner and the whole conversion, in memory

struct result {
    std::string raw;
    std::string messages;
};

using trifacet_test::append;

result run(const std::string& dxf, std::int16_t layer = -1) {
    result r;
    std::FILE* messages = std::tmpfile();
    r.raw = trifacet_test::convert_text(dxf, layer, messages);
    std::rewind(messages);
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, messages)) > 0) r.messages.append(buf, n);
    std::fclose(messages);
    return r;
}

// A face in the usual layout: the layer pair, then groups 10 to 33.
std::string face_text(const std::string& layer, const std::string& c1, const std::string& c2,
                      const std::string& c3, const std::string& c4) {
    std::string s = "  0\n3DFACE\n  8\n" + layer + "\n";
    const std::string* c[] = {&c1, &c2, &c3, &c4};
    for (int k = 0; k < 4; ++k) {
        // Each corner text is "x y z".
        const std::string& t = *c[k];
        const auto a = t.find(' '), b = t.rfind(' ');
        s += " 1" + std::to_string(k) + "\n" + t.substr(0, a) + "\n";
        s += " 2" + std::to_string(k) + "\n" + t.substr(a + 1, b - a - 1) + "\n";
        s += " 3" + std::to_string(k) + "\n" + t.substr(b + 1) + "\n";
    }
    return s;
}

const char* const tri_123 =
    "1.0000 0.0000 0.0000\r\n0.0000 1.0000 0.0000\r\n0.0000 0.0000 1.0000\r\n\r\n";

std::string three_sided(const std::string& layer) {
    return face_text(layer, "1 0 0", "0 1 0", "0 0 1", "0 0 1");
}

TEST(Scanner, FaceStartTest) {
    const std::string body =
        "\n  8\n0\n 10\n1\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n1\n";
    EXPECT_EQ(run("3DFACE" + body).raw, tri_123);
    EXPECT_EQ(run("3DFACE\r" + body).raw, tri_123);
    EXPECT_EQ(run("3DFACEPLATE" + body).raw, tri_123);
    EXPECT_EQ(run(" 3DFACE" + body).raw, "");
    EXPECT_EQ(run("3dface" + body).raw, "");
    EXPECT_EQ(run("3DFAC" + body).raw, "");
    EXPECT_EQ(run(std::string("3DF\0CE", 6) + body).raw, "");
}

TEST(Scanner, CrLfAndLfGiveTheSameFaces) {
    std::string lf = three_sided("0") + face_text("0", "-1.5 2 3", "4 5 6", "7 8 9.25", "10 11 12");
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const result a = run(lf), b = run(crlf);
    EXPECT_EQ(a.raw, b.raw);
    EXPECT_EQ(a.raw, std::string(tri_123) +
                         "-1.5000 2.0000 3.0000\r\n4.0000 5.0000 6.0000\r\n7.0000 8.0000 9.2500\r\n\r\n"
                         "-1.5000 2.0000 3.0000\r\n7.0000 8.0000 9.2500\r\n10.0000 11.0000 12.0000\r\n\r\n");
}

TEST(Scanner, LayerSelection) {
    const std::string dxf = three_sided("0") + three_sided("12ABC") + three_sided("-3") +
                            three_sided("WALLS") + three_sided("65548");
    const std::string t(tri_123);
    EXPECT_EQ(run(dxf, -1).raw, t + t + t + t + t);
    EXPECT_EQ(run(dxf, 0).raw, t + t);    // "0" and "WALLS"
    EXPECT_EQ(run(dxf, 12).raw, t + t);   // "12ABC" and 65548 = 12 + 65536
    EXPECT_EQ(run(dxf, -3).raw, t);
    EXPECT_EQ(run(dxf, 5).raw, "");
}

TEST(Scanner, MissingLayerGroupWarnsAndTakesTheValueAsLayer) {
    // Group 62 stands where the layer group should: its value is the layer.
    const std::string dxf =
        "3DFACE\n 62\n5\n  8\n0\n 10\n1\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n1\n";
    const result all = run(dxf);
    EXPECT_EQ(all.raw, tri_123);
    EXPECT_EQ(all.messages, "WARNING...LAYER...MISSED\n");
    EXPECT_EQ(run(dxf, 5).raw, tri_123);
    // The warning comes before the layer filter.
    const result skipped = run(dxf, 0);
    EXPECT_EQ(skipped.raw, "");
    EXPECT_EQ(skipped.messages, "WARNING...LAYER...MISSED\n");
    // Code lines +8 and 008 are group 8.
    EXPECT_EQ(run("3DFACE\n+8\n0\n 33\n1\n").messages, "");
    EXPECT_EQ(run("3DFACE\n008\n0\n 33\n1\n").messages, "");
}

TEST(Scanner, UnselectedFaceIsReadOnlyToItsLayerPair) {
    // The skipped face's own lines are tested as face starts: the value of
    // its group 1 begins with 3DFACE and starts a face of layer 0.
    const std::string dxf = "3DFACE\n  8\n7\n  1\n3DFACE\n  8\n0\n 10\n1\n 21\n1\n 32\n1\n 33\n1\n";
    EXPECT_EQ(run(dxf, 0).raw, tri_123);
    // With layer 7 the outer face is read, and the inner face start is only
    // the value of its group 1.
    EXPECT_EQ(run(dxf, 7).raw, tri_123);
}

TEST(Scanner, GroupsAroundTheCorners) {
    // Only groups 10 and 33: every other coordinate is 0.0, so corners 2
    // and 3 coincide and the face is one triangle.
    EXPECT_EQ(run("3DFACE\n8\n0\n10\n4\n33\n5\n").raw,
              "4.0000 0.0000 0.0000\r\n0.0000 0.0000 0.0000\r\n0.0000 0.0000 5.0000\r\n\r\n");
    // Only group 33: corners 1 to 3 coincide, and the face is dropped.
    EXPECT_EQ(run("3DFACE\n8\n0\n33\n5\n").raw, "");
    // Extra groups are skipped, a second 8 and codes 14-19 and 24-29 too;
    // a corner code given twice keeps the later value; 65546 is code 10.
    const std::string dxf =
        "3DFACE\n8\n0\n8\n9\n 14\n5\n 29\n5\n 10\n4\n65546\n1\n 21\n1\n 32\n1\n 33\n1\n"
        " 10\n9\n";
    EXPECT_EQ(run(dxf).raw, tri_123);
}

TEST(Scanner, FaceWithoutGroup33RunsIntoTheNext) {
    // The first face (layer 7) has no group 33; the second face's corners
    // complete it, and it is selected by the first face's layer.
    const std::string dxf = "3DFACE\n8\n7\n 10\n5\n 20\n5\n  0\n3DFACE\n  8\n0\n"
                            " 10\n1\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n1\n";
    EXPECT_EQ(run(dxf, 7).raw,
              "1.0000 5.0000 0.0000\r\n0.0000 1.0000 0.0000\r\n0.0000 0.0000 1.0000\r\n\r\n");
    // With layer 0 the first face is skipped after its layer pair, and the
    // second stands alone.
    EXPECT_EQ(run(dxf, 0).raw, tri_123);
}

TEST(Scanner, LongValueLineShiftsThePairing) {
    // The 90-character value of group 999 is two reads: its rest is taken
    // as a code line (0), and code 10's line as its value.
    const std::string dxf = "3DFACE\n8\n0\n999\n" + std::string(90, 'x') + "\n" +
                            "10\n 11\n1\n 21\n1\n 32\n1\n 33\n1\n";
    EXPECT_EQ(run(dxf).raw,
              "0.0000 0.0000 0.0000\r\n1.0000 1.0000 0.0000\r\n0.0000 0.0000 1.0000\r\n\r\n");
}

TEST(Scanner, CutShortFaceIsDroppedWithoutWarning) {
    const std::string whole = three_sided("0");
    for (std::size_t n = 0; n < whole.size() - 2; ++n) {
        const result r = run(whole.substr(0, n));
        EXPECT_EQ(r.raw, "") << n;
        EXPECT_EQ(r.messages, "") << n;
    }
    // The last value line may lack its LF.
    EXPECT_EQ(run(whole.substr(0, whole.size() - 1)).raw, tri_123);
    // A face cut after its code line: no warning for the missing pair.
    EXPECT_EQ(run("3DFACE\n 62\n").messages, "");
    EXPECT_EQ(run("3DFACE\n 62\n5\n").messages, "WARNING...LAYER...MISSED\n");
}

// Code and coordinate lines of every shape, through the whole scanner,
// against the same faces put together line by line with the public parsers
// (which the number tests check against strtod).
std::string code_text(std::mt19937_64& rng, int code) {
    std::string s(rng() % 4, ' ');
    if (rng() % 50 == 0) s = "\t";
    if (rng() % 40 == 0) s += code < 0 ? "" : "+";
    if (rng() % 20 == 0) s += "0";
    s += std::to_string(code);
    if (rng() % 3 == 0) s += "\r";
    if (rng() % 40 == 0) s += " x";
    return s + "\n";
}

std::string coord_text(std::mt19937_64& rng) {
    std::string s;
    if (rng() % 5 == 0) {
        // As shortest round-trip output writes coordinates: up to 17 digits.
        char buf[64];
        const double v = static_cast<double>(static_cast<std::int64_t>(rng() % 2000000000) - 1000000000) /
                         static_cast<double>(1 + rng() % 100000);
        std::snprintf(buf, sizeof buf, "%.*g", 15 + static_cast<int>(rng() % 5), v);
        s = buf;
        if (rng() % 3 == 0) s += "\r";
        return s + "\n";
    }
    if (rng() % 30 == 0) s += " ";
    const unsigned sign = static_cast<unsigned>(rng() % 4);
    if (sign == 1) s += "-";
    if (sign == 2 && rng() % 4 == 0) s += "+";
    auto digits = [&](unsigned n) {
        for (unsigned i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    };
    digits(static_cast<unsigned>(rng() % (rng() % 4 == 0 ? 17 : 9)));
    if (rng() % 8 != 0) {
        s += ".";
        digits(static_cast<unsigned>(rng() % (rng() % 4 == 0 ? 17 : 9)));
    }
    if (rng() % 20 == 0) {
        s += 'E';
        s += std::to_string(static_cast<int>(rng() % 41) - 20);
    }
    if (rng() % 30 == 0) s += static_cast<char>("e.-x5 "[rng() % 6]);
    if (rng() % 3 == 0) s += "\r";
    return s + "\n";
}

std::string expected_raw(const std::vector<std::string>& lines) {
    std::string raw;
    trifacet::raw_writer out(append, &raw);
    auto value = [](const std::string& line) { return line.data(); };
    auto end = [](const std::string& line) { return line.data() + line.size(); };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, 6, "3DFACE") != 0) continue;
        i += 2;  // the layer pair
        trifacet::face f{};
        double* const corner[] = {&f.x1, &f.x2, &f.x3, &f.x4, &f.y1, &f.y2, &f.y3, &f.y4,
                                  &f.z1, &f.z2, &f.z3, &f.z4};
        for (;;) {
            const std::int16_t key = trifacet::parse_int16(value(lines[i + 1]), end(lines[i + 1]));
            const std::string& v = lines[i + 2];
            i += 2;
            if (key >= 10 && key <= 33 && key % 10 < 4)
                *corner[(key / 10 - 1) * 4 + key % 10] = trifacet::parse_coord(value(v), end(v));
            if (key == 33) break;
        }
        if (trifacet::reduce_face(f)) trifacet::write_face(f, out);
    }
    out.flush();
    return raw;
}

// Converts the lines in memory, in small blocks and in one, and compares
// the RAW bytes and the number of warnings with expected_raw's.
void check_against_parsers(const std::vector<std::string>& lines) {
    std::string dxf;
    for (const std::string& l : lines) dxf += l;
    const std::string expected = expected_raw(lines);
    ASSERT_GT(expected.size(), 1000000u);
    std::size_t warnings = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == "3DFACE\n" && trifacet::parse_int16(lines[i + 1].data(), lines[i + 1].data() + lines[i + 1].size()) != 8)
            ++warnings;
    for (std::size_t block : {std::size_t{100}, trifacet::line_reader::default_block}) {
        std::string raw;
        std::FILE* messages = std::tmpfile();
        {
            trifacet::line_reader in(dxf.data(), dxf.size(), block);
            trifacet::raw_writer out(append, &raw);
            trifacet::convert(in, -1, out, messages);
            out.flush();
        }
        EXPECT_TRUE(raw == expected) << "block " << block;
        EXPECT_EQ(static_cast<std::size_t>(std::ftell(messages)),
                  warnings * std::strlen("WARNING...LAYER...MISSED\n")) << "block " << block;
        std::fclose(messages);
    }
}

const int other_codes[] = {0, 5, 8, 9, 14, 24, 34, 62, 99, 100, 330, 1010, 65546, -65526};

TEST(Scanner, ReadsEveryLineAsTheParsersDo) {
    std::mt19937_64 rng(7);
    std::vector<std::string> lines;
    for (int n = 0; n < 20000; ++n) {
        lines.push_back("  0\n");
        lines.push_back("3DFACE\n");
        lines.push_back(code_text(rng, rng() % 10 == 0 ? 62 : 8));
        lines.push_back("0\n");
        std::vector<int> codes;
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 4; ++c) codes.push_back(10 * (k + 1) + c);
        for (int k = static_cast<int>(rng() % 4); k > 0; --k)
            codes.push_back(other_codes[rng() % std::size(other_codes)]);
        std::shuffle(codes.begin(), codes.end(), rng);
        codes.push_back(33);
        for (int code : codes) {
            lines.push_back(code_text(rng, code));
            lines.push_back(coord_text(rng));
        }
    }
    check_against_parsers(lines);
}

// Faces in the usual order and one form of code lines, as most files have
// them, each with at most one line that differs somewhere: another code
// line form, an extra group, a missing group, another coordinate form.
TEST(Scanner, UsualFacesWithOneDifferenceAsTheParsersDo) {
    const int usual[] = {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33};
    for (const char* blanks : {"", " ", "  "}) {
        for (const char* end : {"\n", "\r\n"}) {
            std::mt19937_64 rng(static_cast<unsigned>(std::strlen(blanks) * 2 + std::strlen(end)));
            auto code_line = [&](int code) { return blanks + std::to_string(code) + end; };
            std::vector<std::string> lines;
            for (int n = 0; n < 12000; ++n) {
                lines.push_back(std::string("  0") + end);
                lines.push_back(std::string("3DFACE") + end);
                lines.push_back(rng() % 50 == 0 ? code_text(rng, 8) : std::string(blanks) + " 8" + end);
                lines.push_back(std::string("0") + end);
                const int at = static_cast<int>(rng() % 12);
                const unsigned kind = rng() % 2 == 0 ? static_cast<unsigned>(rng() % 4) : 4u;
                for (int k = 0; k < 12; ++k) {
                    const int code = usual[k];
                    if (k == at && kind == 0 && code != 33) continue;  // a missing group
                    if (k == at && kind == 1) {                       // an extra group
                        lines.push_back(code_line(other_codes[rng() % std::size(other_codes)]));
                        lines.push_back(coord_text(rng));
                    }
                    lines.push_back(k == at && kind == 2 ? code_text(rng, code) : code_line(code));
                    if (k == at && kind == 3) {
                        lines.push_back(coord_text(rng));
                    } else {
                        char buf[32];
                        std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(rng() % 2000000) / 1000.0 - 1000.0);
                        lines.push_back(buf + std::string(end));
                    }
                }
            }
            check_against_parsers(lines);
        }
    }
}

TEST(Scanner, CarriageReturnAloneIsNoLineEnd) {
    // Read in portions of 79: only a portion that begins with 3DFACE starts
    // a face, and none of these does. With LF the same lines give a face.
    std::string lf;
    for (int i = 0; i < 20; ++i) lf += three_sided("0");
    std::string cr = lf;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += tri_123;
    EXPECT_EQ(run(lf).raw, twenty);
    EXPECT_EQ(run(cr).raw, "");
}

}  // namespace
