// The public API as a caller uses it: every source and destination writes
// the command line's bytes, every failure is a status with its message, and
// the triangles read into memory are those written, exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "trifacet/trifacet.h"

namespace fs = std::filesystem;

namespace {

// Binary, so that CR LF reaches the comparisons unchanged. A file that can not be opened reads as
// an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

const fs::path fixtures = TRIFACET_FIXTURES;

// A folder of its own for each test, apart from any other run of it.
class Api : public ::testing::Test {
protected:
    // The random number keeps two runs of the same test apart; the folder is emptied first in case
    // the name was used before.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("trifacet_api_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(std::random_device{}()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

bool append(void* ctx, const char* data, std::size_t n) {
    static_cast<std::string*>(ctx)->append(data, n);
    return true;
}

// Takes up to `room` bytes in all, then fails.
struct short_sink {
    std::string got;
    std::size_t room;
    // A block that does not fit is refused whole: with room for 10 bytes and 8 taken, a block of 3
    // leaves the 8 as they were. So got holds just the blocks that were accepted.
    static bool write(void* ctx, const char* data, std::size_t n) {
        auto& s = *static_cast<short_sink*>(ctx);
        if (s.got.size() + n > s.room) return false;
        s.got.append(data, n);
        return true;
    }
};

// The line arrives as a view, so it is copied into a string that outlives the call.
void collect(void* ctx, trifacet::warning, std::string_view line) {
    static_cast<std::vector<std::string>*>(ctx)->emplace_back(line);
}

std::uint64_t records(const std::string& raw) {
    std::uint64_t n = 0;
    // Each triangle ends in a blank line, so the endings are the triangles. Going on 4 bytes later
    // keeps the matches from overlapping.
    for (std::size_t at = raw.find("\r\n\r\n"); at != std::string::npos; at = raw.find("\r\n\r\n", at + 4)) ++n;
    return n;
}

// The fixtures and what the command line writes for them.
struct fixture {
    const char* dxf;
    const char* raw;
    bool entities;
    const char* layer_name;  // --layer, if any
};
// worked.dxf must give the same bytes in both readings. The other drawings are read by entities,
// two of them also with a layer selected.
const fixture cases[] = {
    {"worked.dxf", "worked.raw", false, nullptr},
    {"worked.dxf", "worked.raw", true, nullptr},
    {"entities/faces.dxf", "entities/faces.raw", true, nullptr},
    {"entities/faces.dxf", "entities/faces_walls.raw", true, "walls"},
    {"entities/meshes.dxf", "entities/meshes.raw", true, nullptr},
    {"entities/inserts.dxf", "entities/inserts.raw", true, nullptr},
    {"entities/inserts.dxf", "entities/inserts_parts.raw", true, "PARTS"},
};

trifacet::options options_of(const fixture& c) {
    trifacet::options o;
    if (c.entities) o.by = trifacet::reading::entities;
    if (c.layer_name) o.layers.emplace_back(c.layer_name);
    return o;
}

}  // namespace

TEST_F(Api, EverySourceAndDestinationWritesTheCommandLinesBytes) {
    for (const fixture& c : cases) {
        SCOPED_TRACE(std::string(c.dxf) + (c.entities ? " by entities" : " by lines"));
        const std::string dxf = slurp(fixtures / c.dxf), expected = slurp(fixtures / c.raw);
        const fs::path in = fixtures / c.dxf;
        for (const unsigned threads : {1u, 3u}) {
            trifacet::options o = options_of(c);
            o.threads = threads;
            // The value has to stay far below the size of the smallest fixture, or the threaded
            // turn would have nothing to split.
            o.chunk_bytes = 7;  // many chunks for threads, even here
            // Into memory, from a file, from memory and from a stream.
            for (int from = 0; from < 3; ++from) {
                std::string raw;
                // Opened for the stream case alone; in the other two f stays null and no source is
                // made from it.
                std::FILE* f = from == 2 ? std::fopen(in.c_str(), "rb") : nullptr;
                const trifacet::source src = from == 0   ? trifacet::source::file(in.c_str())
                                             : from == 1 ? trifacet::source::memory(dxf)
                                                         : trifacet::source::stream(f);
                const trifacet::result r = trifacet::convert(src, trifacet::destination::function(append, &raw), o);
                // The caller opened the stream and closes it, after convert() has returned.
                if (f) std::fclose(f);
                EXPECT_TRUE(r.ok()) << trifacet::message(r).c_str();
                EXPECT_EQ(raw, expected) << "source " << from << ", " << threads << " threads";
                EXPECT_EQ(r.triangles, records(expected));
            }
            // Into a file and into a stream.
            const fs::path out = dir_ / "out.raw";
            // From the second turn on, out.raw still holds "kept " and the bytes of the turn
            // before, so equality also shows that the old content is replaced.
            EXPECT_TRUE(trifacet::convert(trifacet::source::file(in.c_str()), trifacet::destination::file(out.c_str()), o).ok());
            EXPECT_EQ(slurp(out), expected);
            std::FILE* f = std::fopen(out.c_str(), "wb");
            // A stream is written from where it stands: what the caller put there first must stay
            // in front of the triangles.
            std::fputs("kept ", f);
            EXPECT_TRUE(trifacet::convert(trifacet::source::memory(dxf), trifacet::destination::stream(f), o).ok());
            // Closing flushes the stream; before that, slurp() could miss bytes still in its
            // buffer.
            std::fclose(f);
            EXPECT_EQ(slurp(out), "kept " + expected);
        }
    }
}

// A block of 40 faces placed 3,000 times: some 20 MB of RAW.
std::string placed_many() {
    // Each face has four different corners and gives two triangles, so 40 faces placed 3,000 times
    // make 240,000 triangles. The corners of face 7 have x = 7 or 7.5, the text ".5" being joined
    // to the number.
    std::string d = "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB\n 10\n0\n 20\n0\n 30\n0\n";
    for (int i = 0; i < 40; ++i) {
        const std::string x = std::to_string(i);
        d += "  0\n3DFACE\n  8\n0\n 10\n" + x + "\n 20\n0\n 30\n0\n 11\n" + x + ".5\n 21\n0\n 31\n1\n 12\n" + x +
             ".5\n 22\n1\n 32\n2\n 13\n" + x + "\n 23\n1\n 33\n3\n";
    }
    d += "  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < 3000; ++i)
        d += "  0\nINSERT\n  8\n0\n  2\nB\n 10\n" + std::to_string(i % 97) + "\n 20\n" + std::to_string(i) + "\n 30\n0\n";
    return d + "  0\nENDSEC\n  0\nEOF\n";
}

TEST_F(Api, ALargeOutputFileHoldsNoBlocksPastItsEnd) {
    // The writer reserves blocks ahead of a large output file: none stay
    // once it is closed, and the bytes are those written into memory.
    const fs::path in = dir_ / "placed.dxf", out = dir_ / "out.raw";
    spit(in, placed_many());
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        trifacet::options o;
        o.by = trifacet::reading::entities;
        o.threads = threads;
        std::string expected;
        ASSERT_TRUE(trifacet::convert(trifacet::source::file(in.c_str()), trifacet::destination::function(append, &expected), o).ok());
        // Guards the test itself: with less than 16 MiB of output it would no longer be about a
        // large file.
        ASSERT_GT(expected.size(), std::size_t{16} << 20);
        ASSERT_TRUE(trifacet::convert(trifacet::source::file(in.c_str()), trifacet::destination::file(out.c_str()), o).ok());
        // Compared inside EXPECT_TRUE, so a difference does not print two strings of some 20 MB.
        EXPECT_TRUE(slurp(out) == expected);
        struct stat s;
        ASSERT_EQ(stat(out.c_str(), &s), 0);
        // st_blocks counts units of 512 bytes. A file fills whole blocks and may need some for its
        // own bookkeeping, so 256 KiB beyond its size are allowed; space still reserved past the
        // end would exceed that.
        EXPECT_LE(static_cast<std::uint64_t>(s.st_blocks) * 512, static_cast<std::uint64_t>(s.st_size) + (256u << 10));
    }
}

TEST_F(Api, EachFailureIsAStatusWithTheCommandLinesMessage) {
    const fs::path worked = fixtures / "worked.dxf", out = dir_ / "out.raw";
    const std::string drawing = slurp(worked);
    // The paths are references to the caller's objects, and temporaries among them live until the
    // call in the table is done, so the pointers from c_str() hold throughout.
    auto file_to_file = [](const fs::path& a, const fs::path& b, const trifacet::options& o = {}) {
        return trifacet::convert(trifacet::source::file(a.c_str()), trifacet::destination::file(b.c_str()), o);
    };
    struct expect {
        const char* what;
        trifacet::result r;
        trifacet::status code;
        const char* message;
    };
    // Written before the table, whose calls use this file both as input and as output.
    spit(dir_ / "a drawing.dxf", drawing);
    trifacet::options entities;
    entities.by = trifacet::reading::entities;
    std::FILE* directory = std::fopen(dir_.c_str(), "rb");  // opens, and every read fails
    std::FILE* never = nullptr;
    // The conversions run while the table is built, in the order of its rows; the loop below just
    // checks their results. The same directory fails to open when given by path but fails to read
    // when given as an open stream. The input's second spelling, with "." in it, can not be told
    // from the first by comparing text. The binary drawing states its length, 36, because it holds
    // zero bytes that would end it early; 32 bytes come before its \377, hence the offset in the
    // message.
    const expect table[] = {
        {"missing input", file_to_file(dir_ / "missing.dxf", dir_ / "never.raw"), trifacet::status::input_open_failed,
         "Can not open DXF file!"},
        {"input is a directory", file_to_file(dir_, out), trifacet::status::input_open_failed, "Can not open DXF file!"},
        {"no stream", trifacet::convert(trifacet::source::stream(never), trifacet::destination::file(out.c_str())),
         trifacet::status::input_open_failed, "Can not open DXF file!"},
        {"output folder missing", file_to_file(worked, dir_ / "no" / "out.raw"), trifacet::status::output_open_failed,
         "Can not open RAW file for output!"},
        {"output is the input", file_to_file(dir_ / "a drawing.dxf", dir_ / "." / "a drawing.dxf"),
         trifacet::status::output_open_failed, "Can not open RAW file for output!"},
        {"output is a drawing", file_to_file(worked, dir_ / "a drawing.dxf"), trifacet::status::output_open_failed,
         "Can not open RAW file for output!"},
        {"full disk", file_to_file(worked, "/dev/full"), trifacet::status::output_write_failed,
         "Can not write RAW file!"},
        {"read fails", trifacet::convert(trifacet::source::stream(directory), trifacet::destination::file(out.c_str())),
         trifacet::status::input_read_failed, "Can not read DXF file!"},
        {"bad group code", file_to_file(fixtures / "entities/broken.dxf", out, entities),
         trifacet::status::bad_group_code, "Bad group code at line 39!"},
        {"broken binary drawing",
         trifacet::convert(trifacet::source::memory(std::string_view("AutoCAD Binary DXF\r\n\032\0\0\0SECTION\0\377\177x\0", 36)),
                           trifacet::destination::file(out.c_str()), entities),
         trifacet::status::binary_broken, "Broken binary DXF file at byte offset 32!"},
    };
    // Safe to close here, as the one row that reads it has already run.
    std::fclose(directory);
    for (const expect& e : table) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(e.r.code, e.code);
        // Failures are kept as a set with one bit per status. Equality, rather than a test of the
        // bit, shows that nothing else was recorded along the way.
        EXPECT_EQ(e.r.failures, 1u << static_cast<unsigned>(e.code));
        EXPECT_FALSE(e.r.ok());
        EXPECT_EQ(trifacet::message(e.r).view(), e.message);
    }
    // What the refusals leave as it was.
    EXPECT_EQ(slurp(dir_ / "a drawing.dxf"), drawing);
    EXPECT_FALSE(fs::exists(dir_ / "never.raw")) << "an output was opened for an input that could not be";
}

TEST_F(Api, AFailingSinkKeepsWholeTrianglesAndCountsThem) {
    // Enough faces for several blocks of output.
    std::string dxf = "  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < 40000; ++i)
        dxf += "  0\n3DFACE\n  8\n0\n 10\n" + std::to_string(i) + "\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n1\n";
    std::string full;
    // One reference for all four turns below: the reading and the number of threads must not
    // change the bytes.
    ASSERT_TRUE(trifacet::convert(trifacet::source::memory(dxf), trifacet::destination::function(append, &full)).ok());
    for (const bool entities : {false, true}) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(threads) + (entities ? " threads, entities" : " threads"));
            trifacet::options o;
            o.threads = threads;
            o.chunk_bytes = 4096;
            if (entities) o.by = trifacet::reading::entities;
            // Room for half the output, so that some blocks are accepted and a later one is
            // refused.
            short_sink sink{{}, full.size() / 2};
            const trifacet::result r =
                trifacet::convert(trifacet::source::memory(dxf), trifacet::destination::function(short_sink::write, &sink), o);
            EXPECT_EQ(r.code, trifacet::status::output_write_failed);
            // Has to stop the test here: the substr() below would start past the end of an empty
            // string and throw.
            ASSERT_FALSE(sink.got.empty());
            // What arrived must be the beginning of the full output, with nothing missing or out
            // of order, even when several threads were at work.
            EXPECT_EQ(full.compare(0, sink.got.size(), sink.got), 0) << "not the start of the output";
            EXPECT_EQ(sink.got.substr(sink.got.size() - 4), "\r\n\r\n");
            // The count covers the triangles the sink accepted, not those converted before the
            // failure was known.
            EXPECT_EQ(r.triangles, records(sink.got));
        }
    }
}

TEST_F(Api, WarningsAreCountedAndPassedOnInOrderWithAnyThreads) {
    // Faces whose first group is not the layer group, between others.
    std::string dxf;
    std::uint64_t warned = 0;
    for (int i = 0; i < 3000; ++i) {
        // True for i = 3, 10, ..., 2999, which is 429 faces. Each of these gets a group 62 ahead
        // of its layer group.
        const bool odd = i % 7 == 3;
        warned += odd;
        dxf += std::string("  0\n3DFACE\n") + (odd ? " 62\n7\n" : "") + "  8\n0\n 10\n" + std::to_string(i) +
               "\n 21\n1\n 32\n1\n 33\n1\n";
    }
    std::string one;
    // One thread has to come first: its output becomes the reference for the others.
    for (const unsigned threads : {1u, 2u, 5u}) {
        SCOPED_TRACE(threads);
        trifacet::options o;
        o.threads = threads;
        // A face takes about 44 bytes here, so a chunk holds some twenty of them and warnings
        // arise in many chunks.
        o.chunk_bytes = 1000;
        std::vector<std::string> lines;
        std::string raw;
        const trifacet::result r =
            trifacet::convert(trifacet::source::memory(dxf), trifacet::destination::function(append, &raw), o, {collect, &lines});
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.warnings, warned);
        EXPECT_EQ(lines, std::vector<std::string>(static_cast<std::size_t>(warned), "WARNING...LAYER...MISSED"));
        // A missed layer group costs a warning, not the face: all 3,000 still give their triangle.
        EXPECT_EQ(r.triangles, 3000u);
        if (threads == 1) one = raw;
        EXPECT_EQ(raw, one);
    }
}

// The RAW bytes of triangles, as the writer formats them: four decimals.
std::string as_raw(const trifacet::mesh& m) {
    std::string raw;
    // Enough for any finite double: the largest has 309 digits before the point, so with a sign,
    // the point and four decimals a number takes 315 characters, and a line takes 949 with its
    // separators and ending.
    char line[1024];
    for (const trifacet::triangle& t : m.triangles) {
        for (const auto& c : t.corner) {
            std::snprintf(line, sizeof line, "%.4f %.4f %.4f\r\n", c[0], c[1], c[2]);
            raw += line;
        }
        // The blank line after three corners is the record ending that records() counts.
        raw += "\r\n";
    }
    return raw;
}

TEST_F(Api, ReadGivesTheTrianglesWrittenWithTheirLayers) {
    for (const fixture& c : cases) {
        SCOPED_TRACE(std::string(c.dxf) + (c.entities ? " by entities" : " by lines"));
        trifacet::mesh m;
        const std::string dxf = slurp(fixtures / c.dxf);
        const trifacet::result r = trifacet::read(trifacet::source::memory(dxf), m, options_of(c));
        EXPECT_TRUE(r.ok());
        // The mesh holds doubles and the fixture text, so the mesh is formatted first. Equal bytes
        // mean the same triangles in the same order.
        EXPECT_EQ(as_raw(m), slurp(fixtures / c.raw));
        EXPECT_EQ(r.triangles, m.triangles.size());
        ASSERT_EQ(m.layer.size(), m.triangles.size());
        // The cast turns a negative index into a huge number, so this one test catches both ends
        // of the range.
        for (const std::int32_t l : m.layer) EXPECT_LT(static_cast<std::size_t>(l), m.layer_names.size());
        // From a file: the same.
        trifacet::mesh again;
        EXPECT_TRUE(trifacet::read(trifacet::source::file((fixtures / c.dxf).c_str()), again, options_of(c)).ok());
        EXPECT_EQ(as_raw(again), as_raw(m));
        EXPECT_EQ(again.layer, m.layer);
        EXPECT_EQ(again.layer_names, m.layer_names);
        // On threads, in chunks of a few bytes, from memory and from a file:
        // the same doubles and layers.
        for (const bool from_file : {false, true}) {
            trifacet::options o = options_of(c);
            o.threads = 3;
            o.chunk_bytes = 7;
            trifacet::mesh threaded;
            // A named path, not a temporary: src is used in a later statement, and the pointer it
            // was given must still be good then.
            const fs::path in = fixtures / c.dxf;
            const trifacet::source src = from_file ? trifacet::source::file(in.c_str()) : trifacet::source::memory(dxf);
            EXPECT_TRUE(trifacet::read(src, threaded, o).ok());
            // Stops here on a difference, since the memcmp() below reads as many triangles from
            // both arrays.
            ASSERT_EQ(threaded.triangles.size(), m.triangles.size());
            // Compares bits, which is stricter than ==: a 0.0 in place of a -0.0 would be found.
            EXPECT_EQ(std::memcmp(threaded.triangles.data(), m.triangles.data(), m.triangles.size() * sizeof(trifacet::triangle)), 0);
            EXPECT_EQ(threaded.layer, m.layer);
            EXPECT_EQ(threaded.layer_names, m.layer_names);
        }
    }
}

TEST_F(Api, ReadKeepsExactCoordinatesAndNamesLayersAsEachReadingDoes) {
    // A four-sided face on " Walls " (CR LF), a three-sided one on WALLS, one
    // that collapses on Empty, a four-sided one on 1ROOF, and a three-sided
    // one on walls again.
    const std::string dxf =
        "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
        "  0\r\n3DFACE\r\n  8\r\n Walls \r\n 10\r\n0.123456789\r\n 20\r\n1e-9\r\n 30\r\n-0.00004\r\n"
        " 11\r\n1\r\n 21\r\n0\r\n 31\r\n0\r\n 12\r\n1\r\n 22\r\n1\r\n 32\r\n0\r\n 13\r\n0\r\n 23\r\n1\r\n 33\r\n0\r\n"
        "  0\r\n3DFACE\r\n  8\r\nWALLS\r\n 10\r\n5\r\n 20\r\n0\r\n 30\r\n0\r\n 11\r\n6\r\n 21\r\n0\r\n 31\r\n0\r\n"
        " 12\r\n6\r\n 22\r\n1\r\n 32\r\n0\r\n 13\r\n6\r\n 23\r\n1\r\n 33\r\n0\r\n"
        "  0\r\n3DFACE\r\n  8\r\nEmpty\r\n 10\r\n1\r\n 20\r\n1\r\n 30\r\n1\r\n 11\r\n1\r\n 21\r\n1\r\n 31\r\n1\r\n"
        " 12\r\n1\r\n 22\r\n1\r\n 32\r\n1\r\n 13\r\n1\r\n 23\r\n1\r\n 33\r\n1\r\n"
        "  0\r\n3DFACE\r\n  8\r\n1ROOF\r\n 10\r\n0\r\n 20\r\n0\r\n 30\r\n9\r\n 11\r\n1\r\n 21\r\n0\r\n 31\r\n9\r\n"
        " 12\r\n1\r\n 22\r\n1\r\n 32\r\n9\r\n 13\r\n0\r\n 23\r\n1\r\n 33\r\n9\r\n"
        "  0\r\n3DFACE\r\n  8\r\nwalls\r\n 10\r\n7\r\n 20\r\n0\r\n 30\r\n0\r\n 11\r\n8\r\n 21\r\n0\r\n 31\r\n0\r\n"
        " 12\r\n8\r\n 22\r\n1\r\n 32\r\n0\r\n 13\r\n8\r\n 23\r\n1\r\n 33\r\n0\r\n"
        "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    // By lines the five faces give 2, 1, 0, 2 and 1 triangles, and by entities the same; the
    // readings differ in how they name the layers.
    for (const bool entities : {false, true}) {
        SCOPED_TRACE(entities ? "by entities" : "by lines");
        trifacet::options o;
        if (entities) o.by = trifacet::reading::entities;
        trifacet::mesh m;
        ASSERT_TRUE(trifacet::read(trifacet::source::memory(dxf), m, o).ok());
        ASSERT_EQ(m.triangles.size(), 6u);
        // Corners 1-2-3 and 1-3-4, exactly as the drawing has them.
        const double first[3][3] = {{0.123456789, 1e-9, -0.00004}, {1, 0, 0}, {1, 1, 0}};
        // The second triangle shares the first and third corners of the face and adds the fourth.
        const double second[3][3] = {{0.123456789, 1e-9, -0.00004}, {1, 1, 0}, {0, 1, 0}};
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i) {
                // Exact equality is meant. Taken from the RAW text, this corner would be 0.1235
                // 0.0000 -0.0000, so the numbers have to come from the drawing itself.
                EXPECT_EQ(m.triangles[0].corner[k][i], first[k][i]);
                EXPECT_EQ(m.triangles[1].corner[k][i], second[k][i]);
            }
        EXPECT_TRUE(std::signbit(m.triangles[0].corner[0][2]));
        if (entities) {
            // Names compare without case: the first spelling, trimmed.
            EXPECT_EQ(m.layer_names, (std::vector<std::string>{"Walls", "1ROOF"}));
            EXPECT_EQ(m.layer, (std::vector<std::int32_t>{0, 0, 0, 1, 1, 0}));
        } else {
            // By lines each spelling is a layer of its own, though the spaces around " Walls "
            // still go.
            EXPECT_EQ(m.layer_names, (std::vector<std::string>{"Walls", "WALLS", "1ROOF", "walls"}));
            // One index for each triangle, in order: two on Walls, one on WALLS, two on 1ROOF and
            // one on walls.
            EXPECT_EQ(m.layer, (std::vector<std::int32_t>{0, 0, 1, 2, 2, 3}));
        }
    }
}

TEST_F(Api, ReadNamesTheLayerThatSelectsAFaceInABlock) {
    // A block's faces on layer 0 take the layer of the INSERT that places
    // them; its faces on other layers keep theirs.
    trifacet::options o;
    o.by = trifacet::reading::entities;
    trifacet::mesh all, parts;
    ASSERT_TRUE(trifacet::read(trifacet::source::file((fixtures / "entities/inserts.dxf").c_str()), all, o).ok());
    // Asked for in lower case, while the mesh names it as the drawing does, Parts.
    o.layers = {"parts"};
    ASSERT_TRUE(trifacet::read(trifacet::source::file((fixtures / "entities/inserts.dxf").c_str()), parts, o).ok());
    ASSERT_FALSE(parts.triangles.empty());
    EXPECT_EQ(parts.layer_names, std::vector<std::string>{"Parts"});
    std::size_t on_parts = 0;
    // Each comparison adds 0 or 1, which counts the triangles on Parts when nothing is selected;
    // the selection must find just as many.
    for (const std::int32_t l : all.layer) on_parts += all.layer_names[static_cast<std::size_t>(l)] == "Parts";
    EXPECT_EQ(on_parts, parts.triangles.size());
    EXPECT_EQ(all.layer_names, (std::vector<std::string>{"Parts", "Other", "Frame"}));
}

TEST(ApiHelpers, LayerNumbersThreadsAndVersion) {
    // text | layer number, as the command line reads its operand
    const std::pair<const char*, int> numbers[] = {
        {"-1", -1}, {"0", 0}, {"65535", -1}, {"65536", 0}, {"32768", -32768}, {"abc", 0}, {"", 0},
        {"7x", 7},  {"+7", 7}, {" \t12ABC", 12}, {"131079", 7}};
    // Leading blanks and a sign are accepted, reading stops at the first character that is not a
    // digit, and no digits give 0. The number then wraps to a signed 16-bit value: 65535 becomes
    // -1, and 131079, which is 2 * 65536 + 7, becomes 7.
    for (const auto& [text, n] : numbers) EXPECT_EQ(trifacet::layer_number(text), n) << text;
    // Zero leaves the choice to the library, so the result depends on the machine and just its
    // lower bound can be tested.
    EXPECT_GE(trifacet::threads_for(0), 1u);
    EXPECT_EQ(trifacet::threads_for(3), 3u);
    // A request above the limit is lowered to it, not refused.
    EXPECT_EQ(trifacet::threads_for(100000), trifacet::max_threads);
    EXPECT_STREQ(trifacet::version(), TRIFACET_VERSION);
    trifacet::result r;
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(trifacet::message(r).view(), "");
    // The largest 64-bit value, to show that all twenty digits fit in the message.
    r.where = 18446744073709551615u;
    // The status passed in chooses the text, as r.code is still ok here; the position comes from
    // r.where.
    EXPECT_EQ(trifacet::message(r, trifacet::status::bad_group_code).view(),
              "Bad group code at line 18446744073709551615!");
    // This status has no message of its own, so the text is empty.
    EXPECT_EQ(trifacet::message(r, trifacet::status::input_close_failed).view(), "");
}

TEST_F(Api, AnEmptyLayerValueNamesALayerToo) {
    // The first face's layer value line is empty, the second's A, the
    // third's blank.
    const std::string dxf =
        "  0\n3DFACE\n  8\n\n 10\n1\n 21\n1\n 32\n1\n 33\n1\n"
        "  0\n3DFACE\n  8\nA\n 10\n2\n 21\n1\n 32\n1\n 33\n1\n"
        "  0\n3DFACE\n  8\n  \n 10\n3\n 21\n1\n 32\n1\n 33\n1\n";
    trifacet::mesh m;
    ASSERT_TRUE(trifacet::read(trifacet::source::memory(dxf), m).ok());
    EXPECT_EQ(m.layer_names, (std::vector<std::string>{"", "A"}));
    // The blank value of the third face is trimmed to nothing and so shares index 0 with the empty
    // one.
    EXPECT_EQ(m.layer, (std::vector<std::int32_t>{0, 1, 0}));
}

// Faces on a few layers, every fifth of them collapsed to a point (read,
// and dropped by the corner tests), in both readings' forms. Compact: of
// one-digit numbers, more triangles to the byte than read() makes room
// for at first.
std::string faces_on_layers(int faces, bool compact = false) {
    // A fixed seed makes the same drawing on each call and each run, which the exact counts of
    // dropped faces in the test below rely on.
    std::mt19937_64 rng(17);
    // " Walls " and "walls" are one layer by entities and two by lines, so the readings number the
    // layers differently.
    static const char* const layers[] = {"0", "1ROOF", " Walls ", "walls"};
    std::string s = "  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < faces; ++i) {
        s += "  0\n3DFACE\n  8\n";
        s += layers[rng() % 4];
        s += "\n";
        const bool collapsed = i % 5 == 0;
        for (int k = 0; k < 4; ++k)
            for (int a = 0; a < 3; ++a) {
                char group[64];
                if (compact) {
                    // The group code is the axis digit followed by the corner digit: a = 1 and k =
                    // 2 give 22, the y of the third corner. A collapsed face gets 1 in all twelve
                    // places.
                    std::snprintf(group, sizeof group, "%d%d\n%d\n", a + 1, k, collapsed ? 1 : static_cast<int>(rng() % 10));
                } else {
                    // Numbers from -1000.5 to 1000.5, so their texts differ in length and chunk
                    // borders fall at changing places within them.
                    std::snprintf(group, sizeof group, " %d%d\n%d.5\n", a + 1, k,
                                  collapsed ? 1 : static_cast<int>(rng() % 2001) - 1000);
                }
                s += group;
            }
    }
    return s + "  0\nENDSEC\n  0\nEOF\n";
}

// The bounds are compared as bits, so even the sign of a zero has to agree. Sums and bounds put
// together from chunks must match those of one pass.
bool same_layer(const trifacet::layer_summary& a, const trifacet::layer_summary& b) {
    return a.name == b.name && a.number == b.number && a.faces == b.faces && a.dropped == b.dropped &&
           a.triangles == b.triangles && std::memcmp(a.min, b.min, sizeof a.min) == 0 &&
           std::memcmp(a.max, b.max, sizeof a.max) == 0;
}

TEST_F(Api, SurveyAndReadOnThreadsAreThoseOfOneThread) {
    for (const bool compact : {false, true})
    for (const bool entities : {false, true}) {
        const std::string dxf = faces_on_layers(compact ? 3000 : 1500, compact);
        trifacet::options o;
        if (entities) o.by = trifacet::reading::entities;
        o.threads = 1;
        trifacet::summary one;
        ASSERT_TRUE(trifacet::survey(trifacet::source::memory(dxf), one, o).ok());
        // Every fifth face is collapsed: 600 of 3,000, or 300 of 1,500. This shows that the
        // reference itself is right before others are measured against it.
        ASSERT_EQ(one.total.dropped, compact ? 600u : 300u);
        trifacet::mesh m1;
        ASSERT_TRUE(trifacet::read(trifacet::source::memory(dxf), m1, o).ok());
        for (const unsigned threads : {2u, 3u, 8u})
            for (const std::size_t chunk : {std::size_t{7}, std::size_t{997}, std::size_t{1} << 14}) {
                SCOPED_TRACE(std::string(compact ? "compact, " : "") + (entities ? "by entities, " : "by lines, ") + std::to_string(threads) +
                             " threads, chunk " + std::to_string(chunk));
                o.threads = threads;
                o.chunk_bytes = chunk;
                trifacet::summary s;
                ASSERT_TRUE(trifacet::survey(trifacet::source::memory(dxf), s, o).ok());
                // Asserted first, because the loop indexes both lists by the length of one. The
                // order of the layers has to agree as well.
                ASSERT_EQ(s.layers.size(), one.layers.size());
                for (std::size_t i = 0; i < s.layers.size(); ++i) EXPECT_TRUE(same_layer(s.layers[i], one.layers[i])) << i;
                EXPECT_TRUE(same_layer(s.total, one.total));
                trifacet::mesh m;
                ASSERT_TRUE(trifacet::read(trifacet::source::memory(dxf), m, o).ok());
                ASSERT_EQ(m.triangles.size(), m1.triangles.size());
                EXPECT_EQ(std::memcmp(m.triangles.data(), m1.triangles.data(), m.triangles.size() * sizeof(trifacet::triangle)), 0);
                // Layers met in different chunks must end up with the numbers that one thread
                // gives them, in order of appearance, and not in the order in which threads
                // finish.
                EXPECT_EQ(m.layer, m1.layer);
                EXPECT_EQ(m.layer_names, m1.layer_names);
            }
    }
}

TEST_F(Api, SurveyTellsWhatConvertWritesLayerByLayer) {
    const fs::path three = fixtures / "three_layers.dxf";
    for (const bool entities : {false, true})
    for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(std::string(entities ? "by entities, " : "by lines, ") + std::to_string(threads) + " threads");
        trifacet::options o;
        if (entities) o.by = trifacet::reading::entities;
        // Threads in chunks of a few bytes, so that they run at this size.
        o.threads = threads;
        o.chunk_bytes = 7;
        trifacet::summary s;
        const trifacet::result r = trifacet::survey(trifacet::source::file(three.c_str()), s, o);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.triangles, 6u);
        // name | number | faces | dropped | triangles | min | max
        struct row {
            // The name also decides the number, read as layer_number() does: 1ROOF gives 1, Walls
            // gives 0.
            const char* name;
            int number;
            std::uint64_t faces, dropped, triangles;
            double min[3], max[3];
        };
        // The last row is the total: 2 + 1 + 2 faces, 1 of them dropped, 4 + 1 + 1 triangles, and
        // the outermost bounds of the three layers. A dropped face still counts among the faces.
        const row rows[] = {
            {"0", 0, 2, 0, 4, {-1.5, 0, 0}, {2, 2.125, 1}},
            {"1ROOF", 1, 1, 0, 1, {0, 0, 2}, {2, 1, 3.25}},
            {"Walls", 0, 2, 1, 1, {3, 0, 0}, {3, 4, 2.5}},
            {"", 0, 5, 1, 6, {-1.5, 0, 0}, {3, 4, 3.25}},
        };
        // Asserted, since the loop reads three layers by index.
        ASSERT_EQ(s.layers.size(), 3u);
        EXPECT_FALSE(s.more);
        for (std::size_t i = 0; i < 4; ++i) {
            const trifacet::layer_summary& l = i < 3 ? s.layers[i] : s.total;
            SCOPED_TRACE(rows[i].name);
            EXPECT_EQ(l.name, rows[i].name);
            EXPECT_EQ(l.number, rows[i].number);
            EXPECT_EQ(l.faces, rows[i].faces);
            EXPECT_EQ(l.dropped, rows[i].dropped);
            EXPECT_EQ(l.triangles, rows[i].triangles);
            for (int k = 0; k < 3; ++k) {
                // Plain equality works here, as values such as 2.125 and 3.25 are exact in binary.
                EXPECT_EQ(l.min[k], rows[i].min[k]);
                EXPECT_EQ(l.max[k], rows[i].max[k]);
            }
        }
        // convert() with a summary: the same summary, and the bytes of
        // convert() without one.
        std::string with, without;
        trifacet::summary met;
        EXPECT_TRUE(trifacet::convert(trifacet::source::file(three.c_str()), trifacet::destination::function(append, &with),
                                      met, o)
                        .ok());
        EXPECT_TRUE(
            trifacet::convert(trifacet::source::file(three.c_str()), trifacet::destination::function(append, &without), o)
                .ok());
        // Gathering the summary on the way must not change what is written.
        EXPECT_EQ(with, without);
        EXPECT_EQ(met.total.triangles, s.total.triangles);
        EXPECT_EQ(met.layers.size(), s.layers.size());
    }
}

TEST_F(Api, ASummaryListsSoManyLayersAndTheRestTogether) {
    std::string dxf;
    // Five layers more than a summary lists one by one, each with a single face.
    const std::size_t layers = trifacet::max_summary_layers + 5;
    for (std::size_t i = 0; i < layers; ++i)
        dxf += "  0\n3DFACE\n  8\nL" + std::to_string(i) + "\n 10\n" + std::to_string(i) + "\n 21\n1\n 32\n1\n 33\n1\n";
    trifacet::summary s;
    ASSERT_TRUE(trifacet::survey(trifacet::source::memory(dxf), s).ok());
    ASSERT_EQ(s.layers.size(), trifacet::max_summary_layers);
    std::string last = "L";
    last += std::to_string(trifacet::max_summary_layers - 1);
    // Layers are listed in the order they are met, so the last place goes to the name numbered one
    // below the limit.
    EXPECT_EQ(s.layers.back().name, last);
    EXPECT_TRUE(s.more);
    EXPECT_EQ(s.others.faces, 5u);
    // The x of a face is its layer's number, so the largest x among the unlisted layers belongs to
    // the very last one.
    EXPECT_EQ(s.others.max[0], static_cast<double>(layers - 1));
    // The total covers listed and unlisted layers alike.
    EXPECT_EQ(s.total.faces, layers);
}

struct kinds {
    std::vector<std::pair<trifacet::warning, std::string>> got;
    // Static, so that it can serve as the plain callback; ctx leads back to the object. The line
    // is copied, as it is just a view.
    static void take(void* ctx, trifacet::warning kind, std::string_view line) {
        static_cast<kinds*>(ctx)->got.emplace_back(kind, line);
    }
};

TEST_F(Api, LayerNamesThatMatchNothingAreWarnedOfOnce) {
    const fs::path three = fixtures / "three_layers.dxf";
    trifacet::options o;
    // " WALLS " and "1roof" match once trimmed and compared without case. "roofs" and "Roofs" are
    // the same name by that rule and match nothing, so one warning is due, in the first spelling.
    o.layers = {"roofs", " WALLS ", "Roofs", "1roof"};
    kinds k;
    std::string raw;
    const trifacet::result r = trifacet::convert(trifacet::source::file(three.c_str()),
                                                 trifacet::destination::function(append, &raw), o, {kinds::take, &k});
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.warnings, 1u);
    ASSERT_EQ(k.got.size(), 1u);
    EXPECT_EQ(k.got[0].first, trifacet::warning::layer_unmatched);
    EXPECT_EQ(k.got[0].second, "layer \"roofs\" matches no layer of the drawing; its layers: 0, 1ROOF, Walls");
    // One triangle from 1ROOF and one from Walls: an unmatched name does not hold back the others.
    EXPECT_EQ(records(raw), 2u);
    // read() and survey() say so too.
    trifacet::mesh m;
    EXPECT_EQ(trifacet::read(trifacet::source::file(three.c_str()), m, o).warnings, 1u);
    trifacet::summary s;
    EXPECT_EQ(trifacet::survey(trifacet::source::file(three.c_str()), s, o).warnings, 1u);
    // The reading by lines has its own warning.
    kinds lines;
    // Group 62 comes before the layer group, which the reading by lines expects first; the default
    // options choose that reading.
    const std::string missed = "  0\n3DFACE\n 62\n7\n  8\n0\n 10\n4\n 21\n1\n 32\n1\n 33\n1\n";
    EXPECT_EQ(trifacet::read(trifacet::source::memory(missed), m, {}, {kinds::take, &lines}).warnings, 1u);
    ASSERT_EQ(lines.got.size(), 1u);
    EXPECT_EQ(lines.got[0].first, trifacet::warning::layer_group_missed);
}
