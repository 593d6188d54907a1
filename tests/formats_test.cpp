// The formats through the public API: each one's exact bytes for a small
// drawing, the same bytes to every destination and on every thread, a
// failed write that leaves a start of the file, and the triangles that a
// strict reader of each file finds against read()'s.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "mesh_parsers.h"
#include "trifacet/trifacet.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened comes back as an empty string, so a missing output shows up as a
// difference in the comparison that follows.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The context is the string that gathers the output. It takes every piece and returns true, so a
// conversion into it is not failed by its destination; short_sink below is the one that refuses.
bool append(void* ctx, const char* data, std::size_t n) {
    static_cast<std::string*>(ctx)->append(data, n);
    return true;
}

// "raw" is left out: it has no expected bytes here, and NamesBothWays checks its name.
const char* const format_names[] = {"stl", "stl-ascii", "obj", "ply", "ply-ascii", "off"};

// The format is set through the reference given to format_named(). An unknown name is recorded as
// a failure of the test, and the options are still returned.
trifacet::options options_for(const char* name, bool weld = false) {
    trifacet::options o;
    EXPECT_TRUE(trifacet::format_named(name, o.output)) << name;
    o.weld = weld;
    return o;
}

// Without r the conversion has to succeed. With r the check passes to the caller, who gets the
// result even when it failed, and the returned string then holds what was written before the
// failure.
std::string convert(const std::string& dxf, const trifacet::options& o, trifacet::result* r = nullptr) {
    std::string out;
    const trifacet::result got =
        trifacet::convert(trifacet::source::memory(dxf), trifacet::destination::function(append, &out), o);
    EXPECT_TRUE(r || got.ok()) << trifacet::message(got).c_str();
    if (r) *r = got;
    return out;
}

// Three faces on layers 0, "Roof 2" and 0 again: a square of two
// triangles, one corner -0; a triangle (corner 4 repeats corner 3) with
// numbers of one and of 22 digits; a triangle whose corners all lie on the
// square's, one of them 0 where the square's is -0.
std::string face(const char* layer, const std::vector<std::string>& c) {
    // Corner by corner, x, y and z: the tens digit of the code picks the axis and the units digit
    // the corner, so c[4] goes out under 21, the y of the second corner.
    static const char* const codes[] = {" 10", " 20", " 30", " 11", " 21", " 31", " 12", " 22", " 32", " 13", " 23", " 33"};
    std::string s = "  0\n3DFACE\n  8\n" + std::string(layer) + "\n";
    // c must hold twelve numbers. They are copied as text, so a test decides the exact spelling
    // the reader meets, such as "-0.0" or "1e21".
    for (std::size_t i = 0; i < 12; ++i) s += std::string(codes[i]) + "\n" + c[i] + "\n";
    return s;
}

std::string small_drawing() {
    return "  0\nSECTION\n  2\nENTITIES\n" +
           face("0", {"-0.0", "0", "0", "1", "0", "0", "1", "1", "0", "0", "1", "0"}) +
           face("Roof 2", {"0.1", "-2.5", "0.3", "0.1", "1e21", "0.3", "0.1", "-2.5", "7", "0.1", "-2.5", "7"}) +
           face("0", {"0", "0", "0", "0", "1", "0", "1", "1", "0", "1", "1", "0"}) + "  0\nENDSEC\n  0\nEOF\n";
}

// Shifts take the low byte first whatever the byte order of the machine: 4 becomes 04 00 00 00.
// le64 puts its low half first for the same reason.
std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xff);
    return s;
}
std::string le64(std::uint64_t v) { return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32)); }
std::string f32(float v) { return le32(std::bit_cast<std::uint32_t>(v)); }
std::string f64(double v) { return le64(std::bit_cast<std::uint64_t>(v)); }

// The small drawing's corners, its triangles and their normals.
const double corners[][3] = {{-0.0, 0, 0}, {1, 0, 0}, {1, 1, 0},    {-0.0, 0, 0},   {1, 1, 0},    {0, 1, 0},
                             {0.1, -2.5, 0.3}, {0.1, 1e21, 0.3}, {0.1, -2.5, 7}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
// One for each triangle, from the cross product of its first two edges. The last triangle goes
// (0,0,0), (0,1,0), (1,1,0), so its edges (0,1,0) and (1,1,0) give z = 0*1 - 1*1 = -1, the
// opposite of the square it lies on.
const float normals[][3] = {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}};

// The counts are padded to ten places, 7 being followed by nine blanks, so the header has the same
// length for any count that fits. That is what lets a writer put the counts in after the mesh. The
// face count is fixed at the small drawing's 4.
std::string ply_header(const char* form, int vertices) {
    char counts[128];
    std::snprintf(counts, sizeof counts, "element vertex %-10d\nproperty double x\nproperty double y\nproperty double z\n"
                  "element face %-10d\n", vertices, 4);
    return std::string("ply\nformat ") + form + " 1.0\ncomment trifacet\n" + counts +
           "property list uchar int vertex_indices\nend_header\n";
}

// The counts are vertices, faces and edges, with 0 for the edges. The line is filled with blanks
// to 43 characters, so "12 4 0" gets 37 of them and the header's length does not depend on the
// counts.
std::string off_header(int vertices) {
    std::string counts = std::to_string(vertices) + " 4 0";
    counts.resize(43, ' ');
    return "OFF\n" + counts + "\n";
}

// Twelve corners in drawing order, repeats included. The sign of -0 is kept, and 1e21 is spelt
// 1e+21.
const char* const text_vertices = "-0 0 0\n1 0 0\n1 1 0\n-0 0 0\n1 1 0\n0 1 0\n0.1 -2.5 0.3\n0.1 1e+21 0.3\n0.1 -2.5 7\n"
                                  "0 0 0\n0 1 0\n1 1 0\n";
// Seven of the twelve stay. Corners 3 and 9 fall on corner 0, 4 and 11 on corner 2, and 10 on
// corner 5, counting from 0. Corner 9 is a plain 0 that equals the earlier -0, and the spelling
// met first is the one written.
const char* const welded_vertices = "-0 0 0\n1 0 0\n1 1 0\n0 1 0\n0.1 -2.5 0.3\n0.1 1e+21 0.3\n0.1 -2.5 7\n";

// The two STL forms repeat their corners in each facet, so they are answered before weld is looked
// at.
std::string expected_bytes(const std::string& name, bool weld) {
    if (name == "stl") {
        std::string s = "binary STL written by trifacet";
        // The text is filled with blanks to the fixed 80 bytes, and the triangle count follows at
        // once, so the first triangle starts at byte 84.
        s.resize(80, ' ');
        s += le32(4);
        for (int t = 0; t < 4; ++t) {
            for (float n : normals[t]) s += f32(n);
            for (int k = 0; k < 3; ++k)
                for (double c : corners[3 * t + k]) s += f32(static_cast<float>(c));
            // The two bytes that end each record: twelve floats and these make 50 bytes, so the
            // four triangles come to 84 + 200 = 284.
            s += std::string(2, '\0');
        }
        return s;
    }
    if (name == "stl-ascii")
        return "solid trifacet\n"
               "  facet normal 0 0 1\n    outer loop\n      vertex -0 0 0\n      vertex 1 0 0\n      vertex 1 1 0\n"
               "    endloop\n  endfacet\n"
               "  facet normal 0 0 1\n    outer loop\n      vertex -0 0 0\n      vertex 1 1 0\n      vertex 0 1 0\n"
               "    endloop\n  endfacet\n"
               "  facet normal 1 0 0\n    outer loop\n      vertex 0.1 -2.5 0.3\n      vertex 0.1 1e+21 0.3\n"
               "      vertex 0.1 -2.5 7\n    endloop\n  endfacet\n"
               "  facet normal 0 0 -1\n    outer loop\n      vertex 0 0 0\n      vertex 0 1 0\n      vertex 1 1 0\n"
               "    endloop\n  endfacet\n"
               "endsolid trifacet\n";
    // Vertex numbers start at 1 and run on through the groups. A group line comes where the layer
    // changes, so "g 0" is written again on the return to it, and the blank in "Roof 2" becomes an
    // underscore.
    if (name == "obj" && !weld)
        return "g 0\nv -0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nv -0 0 0\nv 1 1 0\nv 0 1 0\nf 4 5 6\n"
               "g Roof_2\nv 0.1 -2.5 0.3\nv 0.1 1e+21 0.3\nv 0.1 -2.5 7\nf 7 8 9\n"
               "g 0\nv 0 0 0\nv 0 1 0\nv 1 1 0\nf 10 11 12\n";
    // A vertex is written just before the first face that needs it, and later faces point back to
    // it, even from another group. The second triangle adds only vertex 4, and the last adds none:
    // its corners are 1, 4 and 3.
    if (name == "obj")
        return "g 0\nv -0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nv 0 1 0\nf 1 3 4\n"
               "g Roof_2\nv 0.1 -2.5 0.3\nv 0.1 1e+21 0.3\nv 0.1 -2.5 7\nf 5 6 7\n"
               "g 0\nf 1 4 3\n";
    // PLY and OFF count vertices from 0, where OBJ counts from 1: the last welded face is 0 3 2
    // here and 1 4 3 there.
    const char* faces = weld ? "3 0 1 2\n3 0 2 3\n3 4 5 6\n3 0 3 2\n" : "3 0 1 2\n3 3 4 5\n3 6 7 8\n3 9 10 11\n";
    if (name == "ply-ascii") return ply_header("ascii", weld ? 7 : 12) + (weld ? welded_vertices : text_vertices) + faces;
    if (name == "off") return off_header(weld ? 7 : 12) + (weld ? welded_vertices : text_vertices) + faces;
    // Binary PLY.
    std::string s = ply_header("binary_little_endian", weld ? 7 : 12);
    // Corners 3 and 4 are repeats of 0 and 2, so vertex 3 of the welded file is corner 5 of the
    // table.
    const int welded[] = {0, 1, 2, 5, 6, 7, 8};  // the corners above that stay
    for (int i = 0; i < (weld ? 7 : 12); ++i)
        for (double c : corners[weld ? welded[i] : i]) s += f64(c);
    // The row is picked by weld: false takes the corners as they come, true the numbers after
    // merging. They must agree with the text faces above.
    const int face_corners[2][12] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 0, 3, 2}};
    for (int t = 0; t < 4; ++t) {
        // A one-byte count and three four-byte numbers, 13 bytes a face, with no padding between
        // them, as the header's "uchar int" list says.
        s += '\3';
        for (int k = 0; k < 3; ++k) s += le32(static_cast<std::uint32_t>(face_corners[weld][3 * t + k]));
    }
    return s;
}

// Welding must leave both STL forms as they are, so they are compared with the unwelded bytes even
// when weld is set.
TEST(Formats, TheBytesOfEachForASmallDrawingInBothReadings) {
    const std::string dxf = small_drawing();
    for (const char* name : format_names) {
        for (bool weld : {false, true}) {
            for (bool entities : {false, true}) {
                trifacet::options o = options_for(name, weld);
                o.by = entities ? trifacet::reading::entities : trifacet::reading::lines;
                trifacet::result r;
                EXPECT_EQ(convert(dxf, o, &r), expected_bytes(name, weld && std::strncmp(name, "stl", 3) != 0))
                    << name << (weld ? " welded" : "") << (entities ? " by entities" : "");
                EXPECT_TRUE(r.ok());
                EXPECT_EQ(r.triangles, 4u) << name;
            }
        }
    }
}

// A grid of squares, row by row, as terrains are drawn: each corner is
// met again a row later, long after the few it met last, and merging keeps
// it once, in the order first met, with every face on its own corners.
TEST(Formats, MergingAGridKeepsEachCornerOnce) {
    // 60 by 60 squares have 61 * 61 = 3721 different corners and 7200 triangles, whose 21600
    // corners are written when not merged. The height i + j follows from x and y, so two corners
    // are equal only where the grid point is the same.
    constexpr int n = 60;
    std::string dxf = "  0\nSECTION\n  2\nENTITIES\n";
    auto text = [](int i) { return std::to_string(i) + ".25"; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            dxf += face("0", {text(i), text(j), text(i + j), text(i + 1), text(j), text(i + j + 1), text(i + 1),
                              text(j + 1), text(i + j + 2), text(i), text(j + 1), text(i + j + 1)});
    dxf += "  0\nENDSEC\n  0\nEOF\n";
    trifacet::options o = options_for("off", true);
    o.threads = 1;
    auto lines = [](const std::string& s) {
        std::vector<std::string> v;
        // The search for the line's end sits inside the call to substr, and the step then moves
        // past the newline. The text must end in a newline, since the step relies on having found
        // one.
        for (std::size_t at = 0, end; at < s.size(); at = end + 1) v.push_back(s.substr(at, (end = s.find('\n', at)) - at));
        return v;
    };
    const std::vector<std::string> merged = lines(convert(dxf, o));
    o.weld = false;
    const std::vector<std::string> apart = lines(convert(dxf, o));
    constexpr std::size_t vertices = (n + 1) * (n + 1), faces = 2 * n * n;
    // The 2 is the "OFF" line and the line of counts; the vertices follow, then the faces.
    ASSERT_EQ(merged.size(), 2 + vertices + faces);
    ASSERT_EQ(apart.size(), 2 + 3 * faces + faces);
    EXPECT_EQ(merged[1].substr(0, merged[1].find(' ')), std::to_string(vertices));
    // The expected order is worked out without the library's merging: the unmerged vertex lines
    // are gone through in turn, and a line not seen before is added. Comparing text is enough, as
    // the ".25" leaves no zeros of two signs.
    std::vector<std::string> first_met;
    for (std::size_t v = 2; v < apart.size() - faces; ++v)
        if (std::find(first_met.begin(), first_met.end(), apart[v]) == first_met.end()) first_met.push_back(apart[v]);
    ASSERT_EQ(first_met.size(), vertices);
    for (std::size_t v = 0; v < vertices; ++v) ASSERT_EQ(merged[2 + v], first_met[v]) << v;
    for (std::size_t t = 0; t < faces; ++t) {
        unsigned a = 0, b = 0, c = 0;
        ASSERT_EQ(std::sscanf(merged[2 + vertices + t].c_str(), "3 %u %u %u", &a, &b, &c), 3);
        ASSERT_LT(std::max({a, b, c}), vertices);
        // The face's numbers are followed back to vertex lines, which must be the three lines that
        // the unmerged file holds for the same triangle, in the same order. This catches a face
        // that points to a wrong corner though its numbers are in range.
        EXPECT_EQ(merged[2 + a] + merged[2 + b] + merged[2 + c], apart[2 + 3 * t] + apart[3 + 3 * t] + apart[4 + 3 * t]) << t;
    }
}

TEST(Formats, NamesBothWays) {
    for (const char* name : {"raw", "stl", "stl-ascii", "obj", "ply", "ply-ascii", "off"}) {
        trifacet::format f = trifacet::format::raw;
        ASSERT_TRUE(trifacet::format_named(name, f)) << name;
        EXPECT_STREQ(trifacet::format_name(f), name);
    }
    // Starts at a value other than the default used above, so that the last check shows a failed
    // lookup leaves the variable alone. Names must match exactly: capitals or a trailing blank are
    // refused.
    trifacet::format f = trifacet::format::off;
    for (const char* name : {"", "STL", "ply-binary", "raw ", "obj2"}) EXPECT_FALSE(trifacet::format_named(name, f)) << name;
    EXPECT_EQ(f, trifacet::format::off);
}

// A drawing of many faces on a few layers, some on one layer by number,
// with every kind of number: what threads cut into chunks.
std::string many_faces(int faces) {
    // The seed is fixed, so the same number of faces gives the same drawing on each call and
    // outputs can be compared between runs.
    std::mt19937_64 rng(211);
    static const char* const layers[] = {"0", "Roof 2", "1WALLS", "  trimmed  "};
    std::string s = "  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < faces; ++i) {
        std::vector<std::string> text(12);
        for (int k = 0; k < 12; ++k) {
            char v[64];
            switch (rng() % 5) {
                // 53 random bits scaled by 2^-40 give a double below 8192, and 17 significant
                // digits are enough to read the same double back.
                case 0: std::snprintf(v, sizeof v, "%.17g", std::ldexp(static_cast<double>(rng() >> 11), -40)); break;
                case 1: std::snprintf(v, sizeof v, "%d", static_cast<int>(rng() % 201) - 100); break;
                default: std::snprintf(v, sizeof v, "%.6f", static_cast<double>(rng() % 1000000) / 997.0); break;
            }
            text[static_cast<std::size_t>(k)] = v;
        }
        // Every fourth face three-sided, as the terrain's.
        if (i % 4 == 3) text[9] = text[6], text[10] = text[7], text[11] = text[8];
        s += face(layers[rng() % 4], text);
    }
    return s + "  0\nENDSEC\n  0\nEOF\n";
}

// Two outputs the same, without printing megabytes of them where not.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    // Where one output is a start of the other, this stops at the length of the shorter, so a cut
    // output is reported at its end.
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes for " << expected.size() << ", the first difference at "
                                         << at;
}

TEST(Formats, EveryThreadCountAndChunkGivesTheSameBytes) {
    const std::string dxf = many_faces(2000);
    for (const char* name : format_names) {
        for (bool weld : {false, true}) {
            trifacet::options o = options_for(name, weld);
            // The output of a single thread is the reference for the rest of the round.
            o.threads = 1;
            const std::string one = convert(dxf, o);
            for (unsigned threads : {2u, 3u, 8u}) {
                // With 997 bytes a chunk has room for only about five of these faces, at roughly
                // 200 bytes each, so the 2000 faces are cut in very many places; 65536 cuts them
                // in few.
                for (std::size_t chunk : {std::size_t{997}, std::size_t{1} << 16}) {
                    o.threads = threads;
                    o.chunk_bytes = chunk;
                    ASSERT_TRUE(same_bytes(convert(dxf, o), one)) << name << (weld ? " welded, " : ", ") << threads << " threads";
                }
            }
            // The reading by entities gives these faces alike.
            o.by = trifacet::reading::entities;
            // The options still hold the last values of the loops, 8 threads and 65536 bytes, so
            // this reading is compared under them with the lines reading on one thread.
            ASSERT_TRUE(same_bytes(convert(dxf, o), one)) << name << " by entities";
        }
    }
}

// A folder of its own for each test, and TMPDIR as it was.
class FormatFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own: another run of these tests may be under way
        // on the same machine.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::random_device seed;
        // create_directory() returns false for a folder that is already there, so a name in use
        // leads to another draw. Any other error throws and ends the set-up.
        do {
            dir_ = fs::temp_directory_path() / ("trifacet_formats_" + name + "_" + std::to_string(seed()));
        } while (!fs::create_directory(dir_));
        // The value is copied, because a later setenv may change or invalidate what getenv's
        // pointer refers to.
        const char* t = std::getenv("TMPDIR");
        tmpdir_ = t ? t : "";
        had_tmpdir_ = t != nullptr;
    }
    void TearDown() override {
        // A variable that was unset is removed again rather than set to an empty text, which a
        // program could tell apart. This also runs after a failed assertion, so one test's change
        // does not reach the next.
        if (had_tmpdir_) {
            setenv("TMPDIR", tmpdir_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string tmpdir_;
    bool had_tmpdir_ = false;
};

TEST_F(FormatFiles, EveryDestinationGetsTheSameBytes) {
    const std::string dxf = many_faces(300);
    const fs::path in = dir_ / "in.dxf";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a conversion opens it.
    std::ofstream(in, std::ios::binary) << dxf;
    for (const char* name : format_names) {
        for (bool weld : {false, true}) {
            const trifacet::options o = options_for(name, weld);
            const std::string expected = convert(dxf, o);
            // A file by its name: counts finished in place.
            const fs::path out = dir_ / "out";
            // The same path is used in each round, so the file also has to lose what an earlier,
            // longer output left in it.
            ASSERT_TRUE(trifacet::convert(trifacet::source::file(in.c_str()), trifacet::destination::file(out.c_str()), o).ok());
            EXPECT_TRUE(same_bytes(slurp(out), expected)) << name << " to a file";
            // A stream that holds bytes before: the header where the mesh
            // starts, the stream's bytes before it kept.
            for (const char* mode : {"w+b", "ab"}) {
                // For appending, the file is first made anew with "wb": opened with "ab" at once,
                // it would still hold the bytes of the conversion before.
                std::FILE* f = std::fopen(out.c_str(), mode[0] == 'a' ? "wb" : mode);
                std::fputs("what came before\n", f);
                if (mode[0] == 'a') {
                    // Appending: written where it cannot be finished in place.
                    std::fclose(f);
                    f = std::fopen(out.c_str(), mode);
                }
                const trifacet::result r =
                    trifacet::convert(trifacet::source::memory(dxf), trifacet::destination::stream(f), o);
                // The stream stays the caller's and is closed here, which also sends what it still
                // buffers to the file before slurp() reads it.
                std::fclose(f);
                EXPECT_TRUE(r.ok()) << name;
                EXPECT_TRUE(same_bytes(slurp(out), "what came before\n" + expected)) << name << " to a stream " << mode;
            }
        }
    }
}

TEST_F(FormatFiles, WithoutATemporaryFileNothingIsWritten) {
    // A destination that cannot be written in place needs a temporary file
    // for the formats whose header counts; merged PLY and OFF for their
    // faces always.
    setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
    const std::string dxf = many_faces(10);
    for (const char* name : format_names) {
        for (bool weld : {false, true}) {
            const trifacet::options o = options_for(name, weld);
            trifacet::result r;
            const std::string out = convert(dxf, o, &r);
            const std::string n = name;
            // ASCII STL and OBJ carry no counts, so they can be written straight through and
            // succeed without a temporary file.
            const bool counts = n == "stl" || n == "ply" || n == "ply-ascii" || n == "off";
            EXPECT_EQ(r.ok(), !counts) << name;
            if (counts) {
                EXPECT_EQ(r.code, trifacet::status::output_write_failed) << name;
                EXPECT_STREQ(trifacet::message(r).c_str(), "Can not write RAW file!");
                // The failure has to come before the first byte is handed over, since a function
                // cannot take bytes back.
                EXPECT_EQ(out, "") << name;
                EXPECT_EQ(r.triangles, 0u);
            }
            // A file by its name still needs none, unless merged faces wait.
            const fs::path file = dir_ / "out";
            // Merged PLY and OFF need the vertices ahead of the faces, so the faces have to be
            // kept somewhere until the last vertex is known. OBJ mixes the two, and welding does
            // not alter STL.
            const bool merged_faces = weld && (n == "ply" || n == "ply-ascii" || n == "off");
            r = trifacet::convert(trifacet::source::memory(dxf), trifacet::destination::file(file.c_str()), o);
            EXPECT_EQ(r.ok(), !merged_faces) << name << (weld ? " welded" : "") << " to a file";
        }
    }
}

// Takes up to `room` bytes in all, then fails.
struct short_sink {
    std::string got;
    std::size_t room;
    // A piece that does not fit is refused whole, so got may end well short of room. A smaller
    // piece sent after a refusal could still fit, and would then show as a gap in the bytes.
    static bool write(void* ctx, const char* data, std::size_t n) {
        auto& s = *static_cast<short_sink*>(ctx);
        if (s.got.size() + n > s.room) return false;
        s.got.append(data, n);
        return true;
    }
};

TEST(Formats, AFailedWriteLeavesAStartOfTheFile) {
    const std::string dxf = many_faces(3000);
    for (const char* name : format_names) {
        for (bool weld : {false, true}) {
            trifacet::options o = options_for(name, weld);
            const std::string whole = convert(dxf, o);
            // Each room is smaller than the whole output, so each run must fail: at the first
            // byte, one byte short of binary STL's 84 of header and count, within the mesh, and at
            // the very last piece.
            for (std::size_t room : {std::size_t{0}, std::size_t{83}, std::size_t{1000}, whole.size() / 2, whole.size() - 1}) {
                for (unsigned threads : {1u, 4u}) {
                    o.threads = threads;
                    o.chunk_bytes = 4096;
                    short_sink sink{{}, room};
                    const trifacet::result r = trifacet::convert(
                        trifacet::source::memory(dxf), trifacet::destination::function(short_sink::write, &sink), o);
                    ASSERT_EQ(r.code, trifacet::status::output_write_failed) << name << " " << room;
                    // What arrived must be the beginning of the full output, which also shows that
                    // no thread's later chunk was written after the failed one.
                    ASSERT_TRUE(same_bytes(sink.got, whole.substr(0, sink.got.size()))) << name << " " << room;
                    // The triangles counted are those the bytes hold whole;
                    // none where the header counts them and is not done.
                    const std::string n = name;
                    // Stays 0 for the formats that count in their header, and that is the number
                    // expected of them.
                    std::uint64_t whole_triangles = 0;
                    if (n == "obj") {
                        // A face line counts only if its own newline arrived too: a cut "f 7 8"
                        // may lack a number or digits. Searching with the newline before the "f"
                        // is enough, as vertices come ahead of any face.
                        for (std::size_t at = sink.got.find("\nf "); at != std::string::npos; at = sink.got.find("\nf ", at + 1))
                            whole_triangles += sink.got.find('\n', at + 1) != std::string::npos;
                    } else if (n == "stl-ascii") {
                        for (std::size_t at = sink.got.find("endfacet\n"); at != std::string::npos;
                             at = sink.got.find("endfacet\n", at + 1))
                            ++whole_triangles;
                    }
                    EXPECT_EQ(r.triangles, whole_triangles) << name << " " << room;
                }
            }
        }
    }
}

// What a strict reader of each file finds: read()'s triangles, exact where
// the format keeps doubles, as floats in STL.
bool same_coordinate(double read_back, double exact, bool as_float, bool merged) {
    // For binary STL the exact value takes the same rounding to float first, so 1e308 is expected
    // as an infinity and 4.9e-324 as 0.
    const double want = as_float ? static_cast<double>(static_cast<float>(exact)) : exact;
    // A NaN equals nothing, itself included, so only its being one and its sign are compared.
    if (std::isnan(want)) return std::isnan(read_back) && std::signbit(read_back) == std::signbit(want);
    // Merged vertices keep the first spelling of a zero.
    if (merged) return read_back == want;
    // Comparing bits tells -0 from 0, which == would not.
    return std::bit_cast<std::uint64_t>(read_back) == std::bit_cast<std::uint64_t>(want);
}

TEST(Formats, AStrictReaderOfEachFileFindsReadsTriangles) {
    std::string dxf = many_faces(1500);
    // And the values that are spelt differently in each format.
    dxf += face("0", {"+INF", "-INF", "+NAN", "1e308", "-1e-308", "4.9e-324", "-NAN", "1", "2", "3", "4", "5"});
    // read() gives the triangles in full precision, and each file is measured against these and
    // not against another format.
    trifacet::mesh exact;
    ASSERT_TRUE(trifacet::read(trifacet::source::memory(dxf), exact).ok());
    for (const char* name : format_names) {
        for (bool weld : {false, true}) {
            const trifacet::options o = options_for(name, weld);
            const std::string bytes = convert(dxf, o);
            const trifacet_test::read_mesh got = trifacet_test::parse_mesh(name, bytes);
            ASSERT_TRUE(got.ok) << name << (weld ? " welded: " : ": ") << got.why;
            ASSERT_EQ(got.triangles.size(), exact.triangles.size()) << name;
            // Only the binary form is limited to floats; ASCII STL is held to the exact doubles
            // like the rest.
            const bool stl = std::string(name) == "stl";
            for (std::size_t t = 0; t < exact.triangles.size(); ++t)
                for (int k = 0; k < 3; ++k)
                    for (int i = 0; i < 3; ++i)
                        ASSERT_TRUE(same_coordinate(got.triangles[t].corner[k][i], exact.triangles[t].corner[k][i], stl,
                                                    weld && std::strncmp(name, "stl", 3) != 0))
                            << name << " triangle " << t << " corner " << k << ": " << got.triangles[t].corner[k][i]
                            << " for " << exact.triangles[t].corner[k][i];
            if (weld && std::strncmp(name, "stl", 3) != 0) {
                // The two triangles of a square share two corners, so merging must leave fewer
                // than three vertices a triangle.
                EXPECT_LT(got.vertices, 3 * exact.triangles.size()) << name;
            }
            if (std::string(name) == "obj") {
                for (std::size_t t = 0; t < exact.triangles.size(); ++t) {
                    // layer holds an index into layer_names for each triangle. The name is then
                    // spelt as a group: "Roof 2" becomes "Roof_2", and an empty name a single
                    // underscore.
                    std::string g = exact.layer_names[static_cast<std::size_t>(exact.layer[t])];
                    for (char& c : g)
                        if (c == ' ') c = '_';
                    ASSERT_EQ(got.triangles[t].group, g.empty() ? "_" : g) << t;
                }
            }
        }
    }
}

}  // namespace
