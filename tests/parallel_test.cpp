// The parallel driver against one sequential scan: every thread count
// (none: the twin), chunk size and reach, from a file and from a stream, on
// inputs whose faces run across chunks and fill a chunk's room; long lines;
// reads and writes that fail; threads that wait for a blocked output.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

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
            for (unsigned threads : {0u, 1u, 2u, 3u, 8u}) {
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

// ---------------------------------------------------------------------------
// The twin without threads, exactly: every chunk size on small inputs

// A face in the usual layout on layer 0, with corner 1 at (id, 0, 0).
std::string face_text(int id, const std::string& eol = "\n") {
    std::string s;
    for (const char* line : {"  0", "3DFACE", "  8", "0", " 10", static_cast<const char*>(nullptr), " 21", "1", " 32",
                             "1", " 13", "0", " 23", "0", " 33", "1"})
        s += (line ? std::string(line) : std::to_string(id)) + eol;
    return s;
}

// A face as CAD programs write them, with six decimals: about 200 bytes, of
// which RAW takes three quarters.
std::string cad_face(int id) {
    std::string s = "  0\n3DFACE\n  8\nTERRAIN\n";
    char line[64];
    for (int corner = 0; corner < 4; ++corner)
        for (int axis = 0; axis < 3; ++axis) {
            std::snprintf(line, sizeof line, " %d\n%.6f\n", 10 * (axis + 1) + corner, id % 1000 + 0.125 * corner + axis);
            s += line;
        }
    return s;
}

// Short faces whose corners are near the largest double: their RAW takes
// 40 times the room of their text.
std::string amplifying_text(int faces) {
    std::string s;
    for (int i = 0; i < faces; ++i)
        s += "0\n3DFACE\n8\n0\n10\n1e308\n20\n-1e308\n30\n1e308\n11\n-1e308\n21\n1e308\n31\n1e308\n"
             "12\n1e308\n22\n1e308\n32\n-1e308\n13\n-1e308\n23\n-1e308\n33\n-1e308\n";
    return s;
}

// The bytes of messages written (every message is the one warning line).
long messages_of(std::FILE* f, const std::function<void(std::FILE*)>& run) {
    std::rewind(f);
    run(f);
    return std::ftell(f);
}

TEST(Parallel, TwinStitchesEveryChunkSizeExactly) {
    std::string faces, crlf;
    for (int id = 1; id <= 6; ++id) faces += face_text(id), crlf += face_text(id, "\r\n");
    const std::string x79(79, 'x');
    const struct {
        const char* what;
        std::string dxf;
    } cases[] = {
        {"faces across chunk ends", faces},
        {"CR LF", crlf},
        {"a face without group 33 runs into the next", "  0\n3DFACE\n  8\n0\n 10\n1\n" + faces},
        {"faces without their layer group warn", "  0\n3DFACE\n 62\n7\n  8\n0\n 10\n4\n 21\n1\n 33\n1\n" + faces +
                                                   "  0\r\n3DFACE\r\n 10\r\n4\r\n 21\r\n1\r\n 33\r\n1\r\n"},
        {"long lines, and a rest that starts a face", "999\n" + std::string(300, 'y') + "\n" + face_text(1) + "999\n" + x79 +
                                                        face_text(2).substr(4) + std::string(200, 'z') + faces},
        {"cut short by the end of the input", faces + face_text(7).substr(0, 40)},
        {"a last line without a line feed", faces.substr(0, faces.size() - 1)},
        {"3DFACE as a value, lines of CR alone", "  1\n3DFACE\n3DFACE\r  8\r0\r 33\r1\r\n" + faces},
        {"a face longer than a chunk's reach", "  0\n3DFACE\n  8\n0\n" + [] {
             std::string filler;
             for (int i = 0; i < 12; ++i) filler += "999\n" + std::string(30, 'f') + "\n";
             return filler;
         }() + " 10\n5\n 21\n1\n 32\n1\n 33\n1\n" + faces},
        {"empty lines, 0x1A and NUL", faces + "\n\n\x1a\n" + std::string("5\0", 2) + "\n" + faces},
    };
    std::FILE* messages = std::tmpfile();
    for (const auto& c : cases) {
        for (const std::int16_t layer : {std::int16_t{-1}, std::int16_t{7}}) {
            std::string expected;
            const long expected_messages =
                messages_of(messages, [&](std::FILE* m) { expected = trifacet_test::convert_text(c.dxf, layer, m); });
            for (std::size_t chunk = 1; chunk <= c.dxf.size() + 1; chunk += chunk < 100 ? 1 : 7) {
                for (const std::size_t reach : {1, 7, 64, 4096}) {
                    for (const bool stream : {false, true}) {
                        trifacet::parallel_options o;
                        o.threads = 0;
                        o.chunk = chunk;
                        o.max_reach = reach;
                        std::string raw;
                        trifacet::parallel_outcome r;
                        const long got = messages_of(messages, [&](std::FILE* m) {
                            r = trifacet_test::convert_text_parallel(c.dxf, layer, o, stream, m, raw);
                        });
                        const std::string where = std::string(c.what) + ", layer " + std::to_string(layer) +
                                                  ", chunk " + std::to_string(chunk) + ", reach " +
                                                  std::to_string(reach) + (stream ? ", stream" : ", file");
                        ASSERT_EQ(r.result, trifacet::parallel_outcome::status::done) << where;
                        ASSERT_EQ(raw, expected) << where;
                        ASSERT_EQ(got, expected_messages) << where;
                    }
                }
            }
        }
    }
    std::fclose(messages);
}

TEST(Parallel, AFilesFacesAcrossChunkEndsAreFinishedByTheirChunks) {
    // Each chunk reads its last face on past its end: the stitcher scans
    // nothing itself.
    std::string dxf;
    for (int id = 0; id < 3000; ++id) dxf += face_text(id);
    const result expected = sequential(dxf, -1);
    trifacet::parallel_options o;
    o.threads = 0;
    o.chunk = 1000;
    std::string raw;
    const auto r = trifacet_test::convert_text_parallel(dxf, -1, o, false, nullptr, raw);
    EXPECT_TRUE(raw == expected.raw);
    EXPECT_EQ(r.own_bytes, 0u);
}

// ---------------------------------------------------------------------------
// Long lines, failures, waiting

TEST(Parallel, LongLinesKeepTheThreads) {
    // Two lines of 2 MiB among faces: the stitcher scans the long lines
    // itself, and the chunks after them are the threads' again.
    constexpr std::size_t long_line = std::size_t{2} << 20;
    std::string dxf;
    for (int part = 0; part < 3; ++part) {
        for (int id = 0; id < 10000; ++id) dxf += cad_face(id);
        if (part < 2) dxf += "999\n" + std::string(long_line, 'x') + "\n";
    }
    const result expected = sequential(dxf, -1);
    for (const unsigned threads : {0u, 4u}) {
        for (const bool stream : {false, true}) {
            trifacet::parallel_options o;
            o.threads = threads;
            std::string raw;
            const auto r = trifacet_test::convert_text_parallel(dxf, -1, o, stream, nullptr, raw);
            const char* where = stream ? "stream" : "file";
            EXPECT_EQ(r.result, trifacet::parallel_outcome::status::done) << where;
            EXPECT_TRUE(raw == expected.raw) << where;
            EXPECT_LT(r.own_bytes, 2 * long_line + 8 * o.chunk) << where << ", " << threads << " threads";
        }
    }
}

// A file whose reads past a chunk's first read fail: by every thread, or
// by the worker threads only (then the stitcher's read of the same bytes
// succeeds).
struct past_end_file {
    const std::string& text;
    std::uint64_t chunk;
    bool workers_only;
    std::thread::id stitcher = std::this_thread::get_id();
    std::atomic<int> failed{0};

    static bool read_at(void* ctx, char* out, std::size_t n, std::uint64_t offset, std::size_t& got) {
        auto& f = *static_cast<past_end_file*>(ctx);
        const bool chunk_start = offset == 0 || (offset + 1) % f.chunk == 0;
        if (!chunk_start && (!f.workers_only || std::this_thread::get_id() != f.stitcher)) {
            ++f.failed;
            return false;
        }
        got = offset >= f.text.size() ? 0 : std::min<std::size_t>(n, static_cast<std::size_t>(f.text.size() - offset));
        if (got) std::memcpy(out, f.text.data() + offset, got);
        return true;
    }
};

TEST(Parallel, AFailedReadPastAChunksEndIsReadAgainOrFails) {
    // Faces of 12 KB, longer than a chunk reads past its end at first: a
    // thread reads on to finish its chunk's last face, in most of the 50
    // chunks. That read failing is no end of the input.
    std::string dxf;
    for (int id = 0; id < 300; ++id) {
        std::string f = face_text(id);
        std::string filler;
        for (int i = 0; i < 160; ++i) filler += "999\n" + std::string(70, 'f') + "\n";
        dxf += f.insert(f.find(" 10\n"), filler);
    }
    const result expected = sequential(dxf, -1);
    for (const bool workers_only : {true, false}) {
        for (const unsigned threads : {0u, 4u}) {
            if (workers_only && threads == 0) continue;
            const std::string where = std::to_string(threads) + (workers_only ? " threads, theirs fail" : " threads, all fail");
            // On a busy machine the stitching thread may scan every chunk
            // itself, and no worker reads past an end: run again until one
            // does.
            int failed = 0;
            for (int attempt = 0; attempt < 20 && failed == 0; ++attempt) {
                past_end_file file{dxf, 65536, workers_only};
                trifacet::input_source unused("", 0);
                const auto in = trifacet_test::input_of(false, unused, past_end_file::read_at, &file, dxf.size());
                trifacet::parallel_options o;
                o.threads = threads;
                o.chunk = 65536;
                std::string raw;
                const auto r = trifacet_test::convert_parallel_to(in, -1, o, nullptr, raw);
                if (r.result == trifacet::parallel_outcome::status::done) {
                    EXPECT_TRUE(raw == expected.raw) << where << ": " << raw.size() << " bytes, not " << expected.raw.size();
                } else {
                    EXPECT_FALSE(workers_only) << where;
                    EXPECT_EQ(r.result, trifacet::parallel_outcome::status::read_failed) << where;
                    EXPECT_TRUE(raw == expected.raw.substr(0, raw.size())) << where;
                    EXPECT_TRUE(raw.empty() || raw.compare(raw.size() - 4, 4, "\r\n\r\n") == 0) << where;
                }
                failed = file.failed.load();
            }
            EXPECT_GT(failed, 0) << where;
        }
    }
}

// A file that counts what is read of it.
struct counting_file {
    const std::string& text;
    std::atomic<std::uint64_t> bytes_read{0};

    static bool read_at(void* ctx, char* out, std::size_t n, std::uint64_t offset, std::size_t& got) {
        auto& f = *static_cast<counting_file*>(ctx);
        got = offset >= f.text.size() ? 0 : std::min<std::size_t>(n, static_cast<std::size_t>(f.text.size() - offset));
        if (got) std::memcpy(out, f.text.data() + offset, got);
        f.bytes_read += got;
        return true;
    }
    // In order, as a stream.
    static bool read(void* ctx, char* out, std::size_t n, std::size_t& got) {
        auto& f = *static_cast<counting_file*>(ctx);
        return read_at(ctx, out, n, f.bytes_read, got);
    }
};

TEST(Parallel, NothingMoreIsReadAfterAFailedWrite) {
    std::string dxf;
    for (int id = 0; id < 100000; ++id) dxf += face_text(id);
    for (const unsigned threads : {0u, 4u}) {
        for (const bool stream : {false, true}) {
            counting_file file{dxf};
            trifacet::input_source source(counting_file::read, &file);
            const auto in = trifacet_test::input_of(stream, source, counting_file::read_at, &file, dxf.size());
            trifacet::parallel_options o;
            o.threads = threads;
            o.chunk = 65536;
            trifacet::raw_writer out([](void*, const char*, std::size_t) { return false; }, nullptr);
            const auto r = trifacet::convert_parallel(in, -1, out, nullptr, o);
            const std::string where = std::to_string(threads) + (stream ? " threads, stream" : " threads, file");
            EXPECT_EQ(r.result, trifacet::parallel_outcome::status::write_failed) << where;
            EXPECT_FALSE(out.flush()) << where;
            // The chunks in flight, and no more.
            EXPECT_LT(file.bytes_read.load(), dxf.size() / 4) << where;
        }
    }
}

TEST(Parallel, AWriteThatFailsAnywhereEndsTheRun) {
    // The nth write fails, wherever it falls (in the chunks' output, or in
    // the stitcher's own while it scans): a write failure, with what was
    // written before it the start of the result.
    std::string dxf;
    for (int id = 0; id < 200; ++id) dxf += face_text(id) + (id % 50 == 0 ? amplifying_text(300) : "");
    const std::string expected = sequential(dxf, -1).raw;
    for (const unsigned threads : {0u, 4u}) {
        for (const bool stream : {false, true}) {
            for (int n = 1; n <= 40; ++n) {
                trifacet_test::memory_file file{dxf.data(), dxf.size()};
                trifacet::input_source source(dxf.data(), dxf.size());
                const auto in = trifacet_test::input_of(stream, source, trifacet_test::memory_file::read_at, &file,
                                                        dxf.size());
                trifacet::parallel_options o;
                o.threads = threads;
                o.chunk = 4096;
                trifacet_test::nth_write_fails sink{n, 0, {}};
                trifacet::raw_writer out(trifacet_test::nth_write_fails::write, &sink, trifacet::raw_writer::max_reserve);
                const auto r = trifacet::convert_parallel(in, -1, out, nullptr, o);
                const std::string where = std::to_string(threads) + " threads, " + (stream ? "stream" : "file") +
                                          ", write " + std::to_string(n);
                if (sink.calls < n) {
                    EXPECT_EQ(r.result, trifacet::parallel_outcome::status::done) << where;
                    EXPECT_TRUE(sink.got == expected) << where;
                } else {
                    EXPECT_EQ(r.result, trifacet::parallel_outcome::status::write_failed) << where;
                    EXPECT_TRUE(sink.got == expected.substr(0, sink.got.size())) << where;
                }
            }
        }
    }
}

TEST(Parallel, WaitingThreadsSleep) {
    // The output is not read for half a second (a reader that does not
    // read): the threads that fill the ring meanwhile go to sleep until it
    // has room. Polling every 100 microseconds would wake them thousands of
    // times.
    std::string dxf;
    for (int id = 0; id < 150000; ++id) dxf += face_text(id);
    struct blocked_once {
        bool blocked = false;
        long woken = -1;  // the process's threads' voluntary switches meanwhile

        static long switches() {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            return u.ru_nvcsw;
        }
        static bool write(void* ctx, const char*, std::size_t) {
            auto& b = *static_cast<blocked_once*>(ctx);
            if (!b.blocked) {
                b.blocked = true;
                const long before = switches();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                b.woken = switches() - before;
            }
            return true;
        }
    } sink;
    trifacet_test::memory_file file{dxf.data(), dxf.size()};
    trifacet::input_source unused("", 0);
    const auto in = trifacet_test::input_of(false, unused, trifacet_test::memory_file::read_at, &file, dxf.size());
    trifacet::parallel_options o;
    o.threads = 8;
    o.chunk = 65536;
    trifacet::raw_writer out(blocked_once::write, &sink);
    EXPECT_EQ(trifacet::convert_parallel(in, -1, out, nullptr, o).result, trifacet::parallel_outcome::status::done);
    EXPECT_TRUE(sink.blocked);
    EXPECT_GE(sink.woken, 0);
    EXPECT_LT(sink.woken, 300);
}

}  // namespace
