// The parallel driver against one sequential scan: every thread count,
// chunk size and reach, from a file and from a stream, on inputs whose faces
// run across chunks; and a read that fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "face.h"
#include "parallel.h"
#include "string_sink.h"

namespace {

using trifacet_test::append;

struct result {
    std::string raw;
    std::string messages;
    bool read_failed = false;
    bool operator==(const result&) const = default;
};

std::string read_back(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

result sequential(const std::string& dxf, std::int16_t layer) {
    result r;
    std::FILE* messages = std::tmpfile();
    r.raw = trifacet_test::convert_text(dxf, layer, messages);
    r.messages = read_back(messages);
    return r;
}

result parallel(const std::string& dxf, std::int16_t layer, const trifacet::parallel_options& options, bool stream,
                std::uint64_t fail_at = ~std::uint64_t{0}) {
    result r;
    std::FILE* messages = std::tmpfile();
    const auto outcome = trifacet_test::convert_text_parallel(dxf, layer, options, stream, messages, r.raw, fail_at);
    EXPECT_NE(outcome.result, trifacet::parallel_outcome::status::not_started);
    r.read_failed = outcome.result == trifacet::parallel_outcome::status::read_failed;
    r.messages = read_back(messages);
    return r;
}

// Faces of every kind that makes a chunk's own scan go wrong: without group
// 33 (running into the next), without their layer group (a warning), on
// another layer, cut by long lines, 3DFACE as a value, lines of CR alone.
std::string hostile(std::mt19937_64& rng, std::size_t faces) {
    std::string s;
    auto face = [&](bool group33, const char* layer_code, const char* layer) {
        s += "  0\n3DFACE\n";
        s += layer_code;
        s += "\n";
        s += layer;
        s += "\n 10\n" + std::to_string(rng() % 100) + ".5\n 21\n1\n 32\n" + std::to_string(rng() % 7) + "\n";
        if (group33) s += " 13\n0\n 23\n0\n 33\n1\n";
    };
    for (std::size_t i = 0; i < faces; ++i) {
        switch (rng() % 10) {
            case 0: face(false, "  8", "0"); break;
            case 1: face(true, " 62", "7"); break;
            case 2: face(true, "  8", "1ROOF"); break;
            case 3: s += "999\n" + std::string(static_cast<std::size_t>(rng() % 200), 'x') + "3DFACE\n"; break;
            case 4: s += "  1\n3DFACE\n"; break;
            case 5: s += std::string(static_cast<std::size_t>(rng() % 100), '\r') + "3DFACE\r  8\r0\r 33\r1\r"; break;
            case 6: s += std::string(static_cast<std::size_t>(1 + rng() % 3), '\n'); break;
            default: face(true, "  8", "0"); break;
        }
    }
    return s;
}

TEST(Parallel, SameAsOneScanForEveryThreadCountAndChunk) {
    std::mt19937_64 rng(31);
    for (int round = 0; round < 4; ++round) {
        const std::string dxf = hostile(rng, static_cast<std::size_t>(40 + rng() % 200));
        for (const std::int16_t layer : {std::int16_t{-1}, std::int16_t{0}}) {
            const result expected = sequential(dxf, layer);
            for (unsigned threads : {1u, 2u, 3u, 8u}) {
                for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{999}}) {
                    for (std::size_t reach : {std::size_t{16}, std::size_t{1} << 20}) {
                        for (bool stream : {false, true}) {
                            trifacet::parallel_options o;
                            o.threads = threads;
                            o.chunk = chunk;
                            o.max_reach = reach;
                            ASSERT_EQ(parallel(dxf, layer, o, stream), expected)
                                << "round " << round << ", layer " << layer << ", " << threads << " threads, chunk "
                                << chunk << ", reach " << reach << (stream ? ", stream" : ", file");
                        }
                    }
                }
            }
        }
    }
}

TEST(Parallel, FaceWithoutGroup33RunsAcrossEveryChunk) {
    // One face start, then a million lines without group 33: nothing, as one
    // scan gives, however far the face runs past what the ring holds.
    std::string dxf = "  0\n3DFACE\n  8\n0\n";
    for (int i = 0; i < 50000; ++i) dxf += " 10\n1.5\n";
    dxf += "  0\n3DFACE\n  8\n0\n 10\n1\n 21\n1\n 32\n1\n 33\n1\n";
    const result expected = sequential(dxf, -1);
    for (bool stream : {false, true}) {
        trifacet::parallel_options o;
        o.threads = 4;
        o.chunk = 64;
        ASSERT_EQ(parallel(dxf, -1, o, stream), expected) << (stream ? "stream" : "file");
    }
}

TEST(Parallel, ChunksWhoseResultsOutgrowTheirRoom) {
    // Short faces whose RAW bytes take twice the room of their lines, more
    // of them to a chunk than it has room for: the ring's memory, in huge
    // pages where the chunks are large, gives way to the heap.
    std::string dxf;
    for (int i = 0; i < 40000; ++i) {
        const std::string a = std::to_string(i % 97), b = std::to_string(i % 89);
        dxf += "0\n3DFACE\n8\n0\n10\n" + a + "\n20\n1\n30\n2\n11\n3\n21\n" + b + "\n31\n5\n12\n6\n22\n7\n32\n" + a +
               "\n13\n9\n23\n" + b + "\n33\n1\n";
    }
    const result expected = sequential(dxf, -1);
    ASSERT_GT(expected.raw.size(), 2 * dxf.size() - dxf.size() / 4);
    for (std::size_t chunk : {std::size_t{16} << 10, std::size_t{256} << 10}) {
        for (bool stream : {false, true}) {
            trifacet::parallel_options o;
            o.threads = 3;
            o.chunk = chunk;
            ASSERT_EQ(parallel(dxf, -1, o, stream), expected) << chunk << (stream ? " stream" : " file");
        }
    }
}

TEST(Parallel, FailedReadGivesWholeRecordsFromTheStart) {
    std::mt19937_64 rng(37);
    std::string dxf;
    for (int i = 0; i < 300; ++i) dxf += "  0\n3DFACE\n  8\n0\n 10\n" + std::to_string(i) + "\n 21\n1\n 32\n1\n 33\n1\n";
    const result whole = sequential(dxf, -1);
    for (std::uint64_t fail_at : {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{5000}, std::uint64_t{12345}}) {
        for (unsigned threads : {2u, 5u}) {
            trifacet::parallel_options o;
            o.threads = threads;
            o.chunk = static_cast<std::size_t>(100 + rng() % 400);
            const result r = parallel(dxf, -1, o, false, fail_at);
            EXPECT_TRUE(r.read_failed) << fail_at;
            EXPECT_EQ(r.raw, whole.raw.substr(0, r.raw.size())) << fail_at;
            EXPECT_TRUE(r.raw.empty() || r.raw.compare(r.raw.size() - 4, 4, "\r\n\r\n") == 0) << fail_at;
        }
    }
}

}  // namespace
