// The reading by entities on the driver's threads against one thread: every
// thread count (none: the twin), chunk size and reach, from a file and from
// a stream, on drawings whose entities, POLYLINE runs, meshes and INSERTs
// run across chunks and outgrow a chunk's room; bad group codes, the bound
// on placed faces, sections after ENTITIES, reads that fail, receivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "entity_fuzz_check.h"
#include "entity_runs.h"
#include "string_sink.h"
#include "parallel/entity_scan.h"

namespace {

using trifacet_test::entities_one_thread;
using trifacet_test::entities_threaded;
using trifacet_test::entity_run;

// Appends the texts; so, not by "..." + std::string, which GCC 12 warns of
// falsely (-Wrestrict).
template <class... T>
void put(std::string& s, const T&... parts) {
    (s += ... += parts);
}

std::string num(std::mt19937_64& rng) {
    static const char* odd[] = {"1e308", "-0", "0.5", "+INF", "1.25E2", "3"};
    if (rng() % 13 == 0) return odd[rng() % 6];
    return std::to_string(static_cast<long>(rng() % 2000) - 1000) + "." + std::to_string(rng() % 100);
}

// A face of a layer, with its groups in the usual order or another.
void face(std::string& s, std::mt19937_64& rng, const std::string& layer) {
    put(s, "  0\n3DFACE\n  5\n", std::to_string(rng() % 999), "\n  8\n", layer, "\n");
    const int corners = 3 + static_cast<int>(rng() % 2);
    for (int c = 0; c < corners; ++c)
        for (int axis = 0; axis < 3; ++axis) put(s, " ", std::to_string(10 * (axis + 1) + c), "\n", num(rng), "\n");
}

// A block of faces, a polyface and a nested INSERT.
std::string blocks(std::mt19937_64& rng, int faces) {
    std::string s = "  0\nSECTION\n  2\nBLOCKS\n";
    for (const char* name : {"B", "C"}) {
        put(s, "  0\nBLOCK\n  8\n0\n  2\n", name, "\n 10\n1\n 20\n2\n 30\n0\n");
        for (int i = 0; i < faces; ++i) face(s, rng, i % 3 ? "0" : "BL");
        if (name[0] == 'C') s += "  0\nINSERT\n  8\n0\n  2\nB\n 10\n5\n 41\n2\n 50\n30\n";
        s += "  0\nENDBLK\n";
    }
    return s + "  0\nENDSEC\n";
}

// Entities of every kind that a chunk's own reading cannot finish alone or
// gets wrong at first: POLYLINE runs, MESH entities, INSERTs (of a grid),
// paper space, long lines, integer type names, values that look like
// codes, CR line ends.
std::string entities_section(std::mt19937_64& rng, int n) {
    std::string s = "  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < n; ++i) {
        switch (rng() % 14) {
            case 0: {
                s += "  0\nPOLYLINE\n  8\nP\n 66\n1\n 70\n64\n";
                const int pts = 3 + static_cast<int>(rng() % 5);
                for (int v = 0; v < pts; ++v) put(s, "  0\nVERTEX\n  8\nP\n 10\n", num(rng), "\n 20\n", num(rng), "\n 70\n192\n");
                put(s, "  0\nVERTEX\n  8\nP\n 70\n128\n 71\n1\n 72\n2\n 73\n3\n 74\n-", std::to_string(pts), "\n");
                if (rng() % 4) s += "  0\nSEQEND\n";
                break;
            }
            case 1: {
                s += "  0\nMESH\n  8\nM\n 92\n4\n";
                for (int v = 0; v < 4; ++v) put(s, " 10\n", num(rng), "\n 20\n", num(rng), "\n 30\n", num(rng), "\n");
                s += " 93\n5\n 90\n4\n 90\n0\n 90\n1\n 90\n2\n 90\n3\n";
                break;
            }
            case 2:
                put(s, "  0\nINSERT\n  8\nI\n  2\n", rng() % 2 ? "B" : "C", "\n 10\n", num(rng), "\n 70\n",
                    std::to_string(1 + rng() % 3), "\n 71\n2\n 44\n3\n 45\n4\n");
                break;
            case 3: s += "  0\n3DFACE\n 67\n1\n 10\n1\n 11\n2\n 21\n3\n"; break;
            case 4: s += "999\n" + std::string(static_cast<std::size_t>(rng() % 3000), 'x') + "\n"; break;
            case 5: s += "  0\n42\n  0\n  0\n  1\n0\n  0\nLINE\n 10\n0\n"; break;
            case 6: s += "  0\r\n3DFACE\r\n  8\r\nCR\r\n 10\r\n1\r\n 21\r\n2\r\n 32\r\n3\r\n"; break;
            default: face(s, rng, rng() % 4 ? std::string("0") : std::string("L") + std::to_string(rng() % 3)); break;
        }
    }
    return s + "  0\nENDSEC\n";
}

std::string drawing(std::mt19937_64& rng, int n) {
    std::string s = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n";
    s += blocks(rng, 3 + static_cast<int>(rng() % 20));
    s += entities_section(rng, n);
    switch (rng() % 4) {
        case 0: return s + "  0\nEOF\n";
        case 1: return s + "  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  3\nX\n  0\nENDSEC\n  0\nEOF\nafter\n";
        case 2: return s;
        default: return s + "  0\nEOF";
    }
}

struct variant {
    unsigned threads;
    std::size_t chunk, reach;
    bool stream;
};

std::string describe(const variant& v) {
    return std::to_string(v.threads) + " threads, chunk " + std::to_string(v.chunk) + ", reach " +
           std::to_string(v.reach) + (v.stream ? ", stream" : ", file");
}

void expect_same(const std::string& dxf, const trifacet::entity_options& options, const std::vector<variant>& variants,
                 const std::string& what, bool listed = false) {
    const entity_run expected = entities_one_thread(dxf, options, listed);
    for (const variant& v : variants) {
        trifacet::parallel_options po;
        po.threads = v.threads;
        po.chunk = v.chunk;
        po.max_reach = v.reach;
        const entity_run got = entities_threaded(dxf, options, po, v.stream, listed);
        ASSERT_EQ(got, expected) << what << ", " << describe(v);
        ASSERT_TRUE(got.raw == expected.raw) << what << ", " << describe(v);
    }
}

// Chunks of a byte only without threads: on threads each costs a hand-over.
std::vector<variant> every_variant() {
    std::vector<variant> v;
    for (unsigned threads : {0u, 1u, 3u, 8u})
        for (std::size_t chunk : {std::size_t{1}, std::size_t{97}, std::size_t{1000}, std::size_t{64} << 10})
            for (std::size_t reach : {std::size_t{1}, std::size_t{300}, std::size_t{64} << 10})
                for (bool stream : {false, true})
                    if (threads == 0 || chunk > 1) v.push_back({threads, chunk, reach, stream});
    return v;
}

TEST(ParallelEntities, SameAsOneThreadOnRandomDrawings) {
    std::mt19937_64 rng(2024);
    const auto variants = every_variant();
    for (int round = 0; round < 6; ++round) {
        const std::string dxf = drawing(rng, 60 + static_cast<int>(rng() % 200));
        trifacet::entity_options all, some;
        all.max_placed = 0;
        some.layers = {"l1", "p"};
        for (const auto* o : {&all, &some}) {
            expect_same(dxf, *o, variants, "round " + std::to_string(round));
            expect_same(dxf, *o, variants, "round " + std::to_string(round) + ", received", true);
        }
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Where a chunk starts for certain

TEST(ParallelEntities, CertainStartIsACodeZeroBeforeANonInteger) {
    // text | where the start is (-1: none) | the limit (-1: none)
    const struct {
        const char* text;
        long start;
        long limit;
    } cases[] = {
        {"0\nSECTION\n", 0, -1},
        {"  0\n3DFACE\n  8\n0\n", 0, -1},
        {" 10\n0\n 20\n0\nEND\n", 10, -1},       // value lines 0: the last is followed by END
        {" 10\n0\n 20\n5\n", -1, -1},            // every 0 is followed by an integer
        {"0\n-5\n0\n+7\n0\n 12 \n", -1, -1},
        {"0\n\n", 0, -1},                        // an empty line is no integer
        {"0\n5x\n", 0, -1},
        {"+0\nA\n", 0, -1},
        {"-0\nA\n", 0, -1},
        {"000\nA\n", 0, -1},
        {" \t0\t \nA\n", 0, -1},
        {"0 0\n0\nA\n", 4, -1},                  // "0 0" is no integer, no code 0 either
        {"x\r0\rA\r", 2, -1},                    // CR alone ends a line
        {"x\r\n0\r\nA\r\n", 3, -1},
        {"0\r\r\nA\n", 0, -1},                   // "0" (CR alone), then an empty line (CR LF)
        {"0\r\n5\r\n", -1, -1},
        {"1\n0\nA\n", 2, 3},                     // the code line must begin before the limit
        {"1\n0\nA\n", -1, 2},
        {"0\nA", 0, -1},                         // a last line without its line end
        {"0\n", -1, -1},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(16, '\0') + c.text + std::string(64, '\0');
        const char* data = text.data() + 16;
        const std::uint64_t n = std::strlen(c.text);
        const std::uint64_t limit = c.limit < 0 ? trifacet::parallel::none : static_cast<std::uint64_t>(c.limit);
        const std::uint64_t got = trifacet::parallel::certain_start(data, 0, 0, n, limit);
        EXPECT_EQ(got, c.start < 0 ? trifacet::parallel::none : static_cast<std::uint64_t>(c.start)) << c.text;
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Small drawings over every chunk size, without threads and with them

const char* const head = "  0\nSECTION\n  2\nENTITIES\n";

std::string faces_of(int from, int to, const char* layer = "0") {
    std::string s;
    for (int i = from; i < to; ++i)
        put(s, "  0\n3DFACE\n  8\n", layer, "\n 10\n", std::to_string(i), "\n 21\n1\n 32\n1\n 13\n0\n 23\n1\n 33\n1\n");
    return s;
}

std::string block_of(const char* name, int faces) {
    std::string s = "  0\nBLOCK\n  8\n0\n  2\n";
    put(s, name, "\n 10\n0\n 20\n0\n 30\n0\n", faces_of(0, faces), "  0\nENDBLK\n");
    return s;
}

std::string polyface(int points, bool seqend) {
    std::string s = "  0\nPOLYLINE\n  8\nP\n 66\n1\n 70\n64\n";
    for (int v = 0; v < points; ++v)
        put(s, "  0\nVERTEX\n  8\nP\n 10\n", std::to_string(v), "\n 20\n", std::to_string(v * v % 7), "\n 70\n192\n");
    for (int v = 1; v + 2 <= points; ++v)
        put(s, "  0\nVERTEX\n  8\nP\n 70\n128\n 71\n", std::to_string(v), "\n 72\n", std::to_string(v + 1), "\n 73\n",
            std::to_string(v + 2), "\n");
    if (seqend) s += "  0\nSEQEND\n";
    return s;
}

struct small_case {
    const char* what;
    std::string dxf;
    std::uint64_t max_placed = 0;
};

std::vector<small_case> small_cases() {
    const std::string blocks = std::string("  0\nSECTION\n  2\nBLOCKS\n") + block_of("B", 40) + "  0\nENDSEC\n";
    std::string mesh = "  0\nMESH\n  8\nM\n 92\n300\n";
    for (int v = 0; v < 300; ++v) put(mesh, " 10\n", std::to_string(v), "\n 20\n", std::to_string(v % 3), "\n 30\n1\n");
    put(mesh, " 93\n8\n 90\n3\n 90\n0\n 90\n1\n 90\n2\n 90\n3\n 90\n3\n 90\n4\n 90\n5\n");
    std::string inserts;
    for (int i = 0; i < 6; ++i) put(inserts, "  0\nINSERT\n  8\nI\n  2\nB\n 10\n", std::to_string(i), "\n 70\n2\n 71\n2\n");
    return {
        {"faces", std::string(head) + faces_of(0, 12) + "  0\nENDSEC\n  0\nEOF\n"},
        {"a bad group code", std::string(head) + faces_of(0, 6) + "bad\n1\n" + faces_of(6, 9)},
        {"a value 0 before a bad code", std::string(head) + faces_of(0, 5) + "  8\n0\nBAD\n" + faces_of(5, 8)},
        {"POLYLINE runs", std::string(head) + faces_of(0, 2) + polyface(9, true) + faces_of(2, 4) + polyface(5, false) +
                              faces_of(4, 6) + polyface(4, false)},
        {"a MESH longer than a chunk's reach", std::string(head) + faces_of(0, 3) + mesh + faces_of(3, 6)},
        {"INSERTs whose faces outgrow a chunk", blocks + head + faces_of(0, 3) + inserts + faces_of(3, 5)},
        {"INSERTs up to the bound", blocks + head + faces_of(0, 3) + inserts + faces_of(3, 5), 500},
        {"a section after ENTITIES that changes a block",
         blocks + head + inserts.substr(0, inserts.size() / 2) + "  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n" +
             block_of("B", 3) + "  0\nENDSEC\n" + head + inserts + "  0\nENDSEC\n  0\nEOF\n"},
        {"0/EOF and what follows", std::string(head) + faces_of(0, 4) + "  0\nEOF\n" + faces_of(4, 8)},
        {"type names that are integers", std::string(head) + "  0\n42\n  0\n  0\n  0\n7\n" + faces_of(0, 5) + "  0\n-1\n"},
        {"CR alone", [] {
             std::string s = std::string(head) + faces_of(0, 5);
             for (char& ch : s)
                 if (ch == '\n') ch = '\r';
             return s;
         }()},
        {"long lines and paper space", std::string(head) + faces_of(0, 3) + "999\n" + std::string(5000, 'x') + "\n" +
                                           "  0\n3DFACE\n 67\n1\n 10\n1\n 11\n2\n" + faces_of(3, 6)},
        {"a byte order mark, CR LF", "\xef\xbb\xbf" + [] {
             std::string s;
             for (const char ch : std::string(head) + faces_of(0, 5)) {
                 if (ch == '\n') s += '\r';
                 s += ch;
             }
             return s;
         }()},
        {"no ENTITIES section", faces_of(0, 5)},
    };
}

TEST(ParallelEntities, TwinOverEveryChunkSize) {
    for (const small_case& c : small_cases()) {
        trifacet::entity_options o;
        o.max_placed = c.max_placed;
        std::vector<variant> variants;
        for (std::size_t chunk = 1; chunk <= c.dxf.size() + 1; chunk += chunk < 120 ? 1 : 17)
            for (const std::size_t reach : {1, 4096})
                for (const bool stream : {false, true}) variants.push_back({0, chunk, reach, stream});
        expect_same(c.dxf, o, variants, c.what);
        expect_same(c.dxf, o, variants, std::string(c.what) + ", received", true);
    }
}

TEST(ParallelEntities, ThreadsOnSmallDrawings) {
    for (const small_case& c : small_cases()) {
        trifacet::entity_options o;
        o.max_placed = c.max_placed;
        std::vector<variant> variants;
        for (const unsigned threads : {1u, 2u, 5u})
            for (const std::size_t chunk : {3, 100, 777})
                for (const bool stream : {false, true}) variants.push_back({threads, chunk, 300, stream});
        expect_same(c.dxf, o, variants, c.what);
        expect_same(c.dxf, o, variants, std::string(c.what) + ", received", true);
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Failures, the threads' share, memory

// A drawing of a block placed many times, with a bad group code at its end.
std::string placed_many(int inserts, const char* tail = "bad\n1\n") {
    std::string s = std::string("  0\nSECTION\n  2\nBLOCKS\n") + block_of("B", 60) + "  0\nENDSEC\n" + head;
    for (int i = 0; i < inserts; ++i)
        put(s, "  0\nINSERT\n  8\nI\n  2\nB\n 10\n", std::to_string(i % 100), "\n 20\n", std::to_string(i / 100),
            "\n 50\n", std::to_string(i % 360), "\n");
    return s + faces_of(0, 3) + tail;
}

TEST(ParallelEntities, AFailedReadGivesWholeRecordsFromTheStart) {
    const std::string dxf = placed_many(3000);
    trifacet::entity_options o;
    const entity_run whole = entities_one_thread(dxf, o);
    for (const std::uint64_t fail_at : {std::uint64_t{100}, std::uint64_t{9000}, std::uint64_t{60000}, std::uint64_t{dxf.size() - 20}}) {
        for (const unsigned threads : {0u, 4u}) {
            for (const bool stream : {false, true}) {
                trifacet::parallel_options po;
                po.threads = threads;
                po.chunk = 1000;
                const entity_run r = entities_threaded(dxf, o, po, stream, false, nullptr, fail_at);
                const std::string where = std::to_string(fail_at) + ", " + std::to_string(threads) + " threads" +
                                          (stream ? ", stream" : ", file");
                EXPECT_TRUE(r.read_failed) << where;
                EXPECT_EQ(r.status, trifacet::entity_outcome::status::done) << where;
                EXPECT_TRUE(r.raw == whole.raw.substr(0, r.raw.size())) << where;
                EXPECT_TRUE(r.raw.empty() || r.raw.compare(r.raw.size() - 4, 4, "\r\n\r\n") == 0) << where;
            }
        }
    }
}

TEST(ParallelEntities, AfterAFailedWriteTheInputIsReadToItsEnd) {
    // The bad group code at the end is told as on one thread, and what
    // reached the output is a start of the whole.
    const std::string dxf = placed_many(300);
    trifacet::entity_options o;
    const entity_run whole = entities_one_thread(dxf, o);
    ASSERT_EQ(whole.status, trifacet::entity_outcome::status::bad_code);
    for (const unsigned threads : {0u, 4u}) {
        for (const bool stream : {false, true}) {
            for (const int n : {1, 2, 5}) {
                trifacet_test::nth_write_fails sink{n, 0, {}};
                trifacet_test::shared_stream s{dxf};
                trifacet::input_source source(trifacet_test::shared_stream::read, &s);
                trifacet::group_reader in{source};
                ASSERT_EQ(in.start(), trifacet::group_reader::format::text);
                trifacet_test::memory_file file{dxf.data(), dxf.size()};
                trifacet::raw_writer out(trifacet_test::nth_write_fails::write, &sink, trifacet::raw_writer::max_reserve);
                const trifacet::entity_target target{&out, &::trifacet::raw_format};
                trifacet::parallel_options po;
                po.threads = threads;
                po.chunk = 2000;
                const auto r = trifacet::convert_entities_parallel(
                    in, o, target, trifacet_test::input_of(stream, source, trifacet_test::memory_file::read_at, &file, dxf.size()), po);
                out.flush();
                const std::string where = std::to_string(threads) + " threads, write " + std::to_string(n) +
                                          (stream ? ", stream" : ", file");
                EXPECT_TRUE(out.failed()) << where;
                EXPECT_EQ(r.input.result, whole.status) << where;
                EXPECT_EQ(r.input.line, whole.where) << where;
                EXPECT_TRUE(sink.got == whole.raw.substr(0, sink.got.size())) << where;
            }
        }
    }
}

TEST(ParallelEntities, PlacingRunsOnTheThreads) {
    // Each INSERT places 60 faces, the output of 40 times its text: the
    // chunks are cut small enough that their own threads place nearly all
    // of them, and the stitcher reads little itself (of a stream, the
    // entity at each chunk's end); within the memory of 2 MiB a thread.
    const std::string dxf = placed_many(3000, "  0\nENDSEC\n  0\nEOF\n");
    trifacet::entity_options o;
    const entity_run expected = entities_one_thread(dxf, o);
    for (const unsigned threads : {2u, 8u}) {
        for (const bool stream : {false, true}) {
            trifacet::parallel_options po;
            po.threads = threads;
            po.chunk = std::size_t{256} << 10;
            po.max_reach = std::size_t{64} << 10;
            trifacet::entity_parallel_outcome ran;
            const entity_run got = entities_threaded(dxf, o, po, stream, false, &ran);
            const std::string where = std::to_string(threads) + (stream ? " threads, stream" : " threads, file");
            EXPECT_TRUE(got == expected) << where;
            EXPECT_TRUE(ran.threaded) << where;
            EXPECT_LT(ran.own_bytes, dxf.size() / (stream ? 10 : 50)) << where;
            EXPECT_LE(ran.memory, (std::size_t{2} << 20) * threads) << where;
        }
    }
}

// A MESH of so many vertices, each face a triangle of the next three.
std::string subd_mesh(int vertices) {
    std::string s = "  0\nMESH\n  8\nM\n100\nAcDbSubDMesh\n 92\n" + std::to_string(vertices) + "\n";
    for (int v = 0; v < vertices; ++v) put(s, " 10\n", std::to_string(v), "\n 20\n", std::to_string(v % 5), "\n 30\n1\n");
    put(s, " 93\n", std::to_string(4 * (vertices - 2)), "\n");
    for (int v = 0; v + 2 < vertices; ++v)
        put(s, " 90\n3\n 90\n", std::to_string(v), "\n 90\n", std::to_string(v + 1), "\n 90\n", std::to_string(v + 2), "\n");
    return s;
}

std::vector<variant> threads_file_and_stream(std::initializer_list<std::size_t> chunks) {
    std::vector<variant> v;
    for (const unsigned threads : {0u, 3u})
        for (const std::size_t chunk : chunks)
            for (const bool stream : {false, true}) v.push_back({threads, chunk, std::size_t{64} << 10, stream});
    return v;
}

TEST(ParallelEntities, MeshesTooLargeForAThreadAreReadByTheStitcher) {
    // A MESH and a polyface whose lists pass what a chunk's machine holds
    // (64 KiB), beside small ones, and one that ends the drawing: the
    // chunks leave them to the stitcher, which reads them as one thread
    // does.
    const std::string dxf = std::string(head) + faces_of(0, 3) + subd_mesh(4000) + faces_of(3, 6) + polyface(3500, true) +
                            subd_mesh(50) + faces_of(6, 9) + polyface(40, true) + subd_mesh(5000) + "  0\nENDSEC\n  0\nEOF\n";
    trifacet::entity_options o;
    const std::vector<variant> variants = threads_file_and_stream({std::size_t{4} << 10, std::size_t{256} << 10});
    expect_same(dxf, o, variants, "large meshes");
    expect_same(dxf, o, variants, "large meshes, received", true);
    // A drawing that ends in one, without 0/EOF.
    const std::string cut = std::string(head) + faces_of(0, 3) + subd_mesh(4000);
    expect_same(cut, o, variants, "a large mesh at the end");
}

TEST(ParallelEntities, EntitiesLargerThanTheFirstChunksStillRunOnTheThreads) {
    // Meshes of some 50 KB each: the first chunks, cut small, hold no
    // whole one; the chunks after them grow until they do, and the threads
    // read most of the drawing (of a stream, the stitcher reads the mesh
    // that runs past each chunk's end).
    std::string dxf = head;
    for (int i = 0; i < 200; ++i) dxf += subd_mesh(1000 + i);
    dxf += "  0\nENDSEC\n  0\nEOF\n";
    trifacet::entity_options o;
    const entity_run expected = entities_one_thread(dxf, o);
    for (const bool stream : {false, true}) {
        trifacet::parallel_options po;
        po.threads = 3;
        po.chunk = std::size_t{256} << 10;
        po.max_reach = std::size_t{64} << 10;
        trifacet::entity_parallel_outcome ran;
        const entity_run got = entities_threaded(dxf, o, po, stream, false, &ran);
        EXPECT_TRUE(got == expected) << (stream ? "stream" : "file");
        EXPECT_LT(ran.own_bytes, dxf.size() / (stream ? 2 : 8)) << (stream ? "stream" : "file");
    }
}

}  // namespace

namespace {

// Drawings from CAD and 3D programs, where TRIFACET_REALDXF names a folder
// of them (they are not part of the project).
TEST(ParallelEntities, SameAsOneThreadOnRealDrawings) {
    const char* folder = std::getenv("TRIFACET_REALDXF");
    if (!folder) GTEST_SKIP() << "TRIFACET_REALDXF names no folder of drawings";
    std::vector<variant> variants;
    for (const unsigned threads : {0u, 3u})
        for (const std::size_t chunk : {std::size_t{1000}, std::size_t{64} << 10})
            for (const bool stream : {false, true}) variants.push_back({threads, chunk, std::size_t{64} << 10, stream});
    int drawings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".dxf") continue;
        std::ifstream f(entry.path(), std::ios::binary);
        std::stringstream text;
        text << f.rdbuf();
        trifacet::entity_options o;
        expect_same(text.str(), o, variants, entry.path().filename().string());
        expect_same(text.str(), o, variants, entry.path().filename().string() + ", received", true);
        ++drawings;
    }
    EXPECT_GT(drawings, 0);
}

}  // namespace

namespace {

// The fuzz target's check, on its corpus and on random bytes: here the
// sanitizer builds, ThreadSanitizer's too, run it.
TEST(ParallelEntities, FuzzCheckAgreesOnItsCorpusAndRandomBytes) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TRIFACET_FUZZ_CORPUS)) {
        std::ifstream f(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(trifacet_test::threads_agree(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
            << entry.path();
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
    std::mt19937_64 rng(99);
    for (int round = 0; round < 300; ++round) {
        std::string bytes(static_cast<std::size_t>(4 + rng() % 600), '\0');
        for (char& b : bytes) b = static_cast<char>(rng());
        EXPECT_TRUE(trifacet_test::threads_agree(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
            << "round " << round;
    }
}

}  // namespace
