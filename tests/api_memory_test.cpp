// The library when memory runs out at every allocation in turn: each call
// ends, done or out of memory, with whole triangles that start the full
// result. Its own program, since it replaces operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "trifacet/trifacet.h"

namespace {

// While limited, the allocations left before one fails; then either every
// one after it fails too, or the limit is gone.
std::atomic<bool> limited{false};
std::atomic<bool> keep_failing{false};
std::atomic<long> budget{0};

// The budget is read before it is lowered: after limit(2, ...) two allocations see 2 and 1 and
// pass, and the third sees 0 and fails. After limit(0, ...) the very first one fails. The counters
// are atomic because the library's threads allocate at the same time.
void* allocate(std::size_t n) {
    if (limited.load() && budget.fetch_sub(1) <= 0) {
        // To fail once, the limit is lifted here. To fail for good it stays, and the budget goes
        // on below zero, so later calls fail too.
        if (!keep_failing.load()) limited = false;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would pass for a failure, so a request for nothing asks for
    // one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// Memory runs out at allocation k: for good, or once.
void limit(long k, bool for_good) {
    budget = k;
    keep_failing = for_good;
    // Set last, so that a thread that sees the limit also sees the new budget and mode.
    limited = true;
}
void unlimit() { limited = false; }

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
// This form reports failure as null; an exception leaving a noexcept function would end the
// program.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// The memory comes from malloc, so each form of delete has to return it through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

bool append(void* ctx, const char* data, std::size_t n) {
    static_cast<std::string*>(ctx)->append(data, n);
    return true;
}

std::uint64_t records(const std::string& raw) {
    std::uint64_t n = 0;
    // A triangle's record ends in a blank line. The search resumes after the four bytes found, so
    // no ending is counted twice.
    for (std::size_t at = raw.find("\r\n\r\n"); at != std::string::npos; at = raw.find("\r\n\r\n", at + 4)) ++n;
    return n;
}

// A drawing with faces in model space and in a block that INSERTs place.
std::string drawing() {
    std::string d = "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nB\n";
    for (int i = 0; i < 50; ++i)
        d += "  0\n3DFACE\n  8\nL" + std::to_string(i % 3) + "\n 10\n" + std::to_string(i) +
             "\n 21\n1\n 32\n1\n 13\n0\n 23\n1\n 33\n1\n";
    d += "  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < 3000; ++i) {
        d += "  0\n3DFACE\n  8\nM" + std::to_string(i % 5) + "\n 10\n" + std::to_string(i) +
             "\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n1\n";
        // True for i = 0, 500, ..., 2500: six INSERTs, each placing the 50 faces of B.
        if (i % 500 == 0) d += "  0\nINSERT\n  8\nP\n  2\nB\n 10\n" + std::to_string(i) + "\n";
    }
    return d + "  0\nENDSEC\n  0\nEOF\n";
}

struct scenario {
    const char* name;
    trifacet::options o;
};

// The drawing is well over 100 KB, so chunks of 4096 bytes give three threads plenty to share. The
// layer names are in lower case where the drawing has M1 and P.
std::vector<scenario> scenarios() {
    trifacet::options lines, threads, entities, layers, entity_threads, layer_threads;
    lines.threads = 1;
    threads.threads = 3;
    threads.chunk_bytes = 4096;
    entities.by = trifacet::reading::entities;
    layers.layers = {"m1", "p"};
    entity_threads = entities;
    entity_threads.threads = 3;
    entity_threads.chunk_bytes = 4096;
    layer_threads = layers;
    layer_threads.threads = 3;
    layer_threads.chunk_bytes = 4096;
    return {{"lines", lines},       {"threads", threads},
            {"entities", entities}, {"layers", layers},
            {"entities on threads", entity_threads}, {"layers on threads", layer_threads}};
}

}  // namespace

TEST(ApiMemory, ConvertEndsWithWholeTrianglesWhereverMemoryRunsOut) {
    const std::string dxf = drawing();
    for (const scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        std::string full;
        // The reference result, made while allocations are still unlimited.
        ASSERT_TRUE(trifacet::convert(trifacet::source::memory(dxf), trifacet::destination::function(append, &full), s.o).ok());
        for (const bool for_good : {true, false}) {
            bool done = false;
            // Each turn lets one more allocation pass, until the call succeeds. The bound ends the
            // loop if it never does, and the check of done after the loop then fails.
            for (long k = 0; k < 100000 && !done; ++k) {
                std::string raw;
                // Reserved before the limit is set, so that append() need not allocate under it
                // and the failures fall in the library, not in this test's callback.
                raw.reserve(full.size());
                limit(k, for_good);
                const trifacet::result r =
                    trifacet::convert(trifacet::source::memory(dxf), trifacet::destination::function(append, &raw), s.o);
                // Lifted before the checks, which allocate for their own messages.
                unlimit();
                done = r.ok();
                if (!done) {
                    ASSERT_EQ(r.code, trifacet::status::out_of_memory) << "at allocation " << k;
                    // One bit for each status: running out of memory must be the one failure
                    // recorded.
                    ASSERT_EQ(r.failures, 1u << static_cast<unsigned>(trifacet::status::out_of_memory));
                    ASSERT_EQ(trifacet::message(r).view(), "Not enough memory!");
                }
                // Compares the start of the full output, as long as what was written, with what
                // was written.
                ASSERT_EQ(full.compare(0, raw.size(), raw), 0) << "at allocation " << k;
                ASSERT_TRUE(raw.empty() || raw.size() == full.size() || raw.substr(raw.size() - 4) == "\r\n\r\n");
                ASSERT_EQ(r.triangles, records(raw)) << "at allocation " << k;
            }
            EXPECT_TRUE(done);
        }
    }
}

TEST(ApiMemory, ReadEndsWithWholeFacesWhereverMemoryRunsOut) {
    const std::string dxf = drawing();
    for (const scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        trifacet::mesh full;
        ASSERT_TRUE(trifacet::read(trifacet::source::memory(dxf), full, s.o).ok());
        for (const bool for_good : {true, false}) {
            bool done = false;
            for (long k = 0; k < 100000 && !done; ++k) {
                trifacet::mesh m;
                limit(k, for_good);
                const trifacet::result r = trifacet::read(trifacet::source::memory(dxf), m, s.o);
                unlimit();
                done = r.ok();
                if (!done) {
                    ASSERT_EQ(r.code, trifacet::status::out_of_memory) << "at allocation " << k;
                }
                ASSERT_EQ(m.layer.size(), m.triangles.size());
                ASSERT_EQ(r.triangles, m.triangles.size());
                ASSERT_LE(m.triangles.size(), full.triangles.size());
                for (std::size_t i = 0; i < m.triangles.size(); ++i) {
                    // Compared by name, since an index means something only within its own mesh.
                    // at() throws on an index outside the list, which fails the test.
                    ASSERT_EQ(m.layer_names.at(static_cast<std::size_t>(m.layer[i])),
                              full.layer_names[static_cast<std::size_t>(full.layer[i])]);
                    for (int c = 0; c < 3; ++c)
                        for (int x = 0; x < 3; ++x) ASSERT_EQ(m.triangles[i].corner[c][x], full.triangles[i].corner[c][x]);
                }
            }
            EXPECT_TRUE(done);
        }
    }
}
