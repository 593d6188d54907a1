// The reading by entities on the driver's threads against one thread: every
// thread count (none: the twin), chunk size and reach, from a file and from
// a stream, on drawings whose entities, POLYLINE runs, meshes and INSERTs
// run across chunks and outgrow a chunk's room; bad group codes, the bound
// on placed faces, sections after ENTITIES, reads that fail, receivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "entity_runs.h"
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
