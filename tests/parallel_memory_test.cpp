// The parallel driver's memory, by an allocator that counts and fails on
// request: everything is allocated before the first byte is read, so that a
// failed allocation anywhere gives one thread's result or nothing at all,
// and the memory of the run is what the ring holds, whatever the input: an
// output 40 times its input, lines of megabytes, from a file and a stream.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "face.h"
#include "parallel.h"
#include "string_sink.h"

namespace {

// While armed: the allocations, those after the input's first read, and
// the one to fail (counted from 0 since arming; -1: none).
std::atomic<bool> armed{false};
std::atomic<long> allocations{0};
std::atomic<long> fail_at{-1};
std::atomic<bool> reading{false};
std::atomic<long> after_reading{0};

void* allocate(std::size_t n) noexcept {
    if (armed.load()) {
        const long k = allocations++;
        if (reading.load()) ++after_reading;
        if (k == fail_at.load()) return nullptr;
    }
    return std::malloc(n == 0 ? 1 : n);
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using status = trifacet::parallel_outcome::status;

// The output, by its size and a hash: outputs of a hundred megabytes are
// not kept.
struct digest {
    std::uint64_t size = 0;
    std::uint64_t hash = 1469598103934665603u;
    bool operator==(const digest&) const = default;

    static bool add(void* ctx, const char* data, std::size_t n) {
        auto& d = *static_cast<digest*>(ctx);
        d.size += n;
        for (std::size_t i = 0; i < n; ++i) d.hash = (d.hash ^ static_cast<unsigned char>(data[i])) * 1099511628211u;
        return true;
    }
};

digest one_thread(const std::string& dxf) {
    digest d;
    trifacet::line_reader in(dxf.data(), dxf.size());
    trifacet::raw_writer out(digest::add, &d);
    trifacet::convert(in, -1, out, nullptr);
    out.flush();
    return d;
}

// The input, which notes its first read.
struct noting_input {
    const std::string& text;
    std::size_t pos = 0;

    static bool read_at(void* ctx, char* out, std::size_t n, std::uint64_t offset, std::size_t& got) {
        auto& f = *static_cast<noting_input*>(ctx);
        reading = true;
        got = offset >= f.text.size() ? 0 : std::min<std::size_t>(n, static_cast<std::size_t>(f.text.size() - offset));
        if (got) std::memcpy(out, f.text.data() + offset, got);
        return true;
    }
    static bool read(void* ctx, char* out, std::size_t n, std::size_t& got) {
        auto& f = *static_cast<noting_input*>(ctx);
        const bool ok = read_at(ctx, out, n, f.pos, got);
        f.pos += got;
        return ok;
    }
};

struct run_result {
    trifacet::parallel_outcome outcome;
    digest out;
    bool read = false;        // the input was read
    long allocations = 0;     // during the run
    long after_reading = 0;   // of them, after its first read
};

run_result run(const std::string& dxf, unsigned threads, std::size_t chunk, bool stream, long fail = -1) {
    noting_input file{dxf};
    trifacet::input_source source(noting_input::read, &file);
    const auto in = trifacet_test::input_of(stream, source, noting_input::read_at, &file, dxf.size());
    trifacet::parallel_options o;
    o.threads = threads;
    o.chunk = chunk;
    run_result r;
    trifacet::raw_writer out(digest::add, &r.out);
    reading = false;
    allocations = 0;
    after_reading = 0;
    fail_at = fail;
    armed = true;
    r.outcome = trifacet::convert_parallel(in, -1, out, nullptr, o);
    armed = false;
    r.read = reading;
    r.allocations = allocations;
    r.after_reading = after_reading;
    out.flush();
    return r;
}

// Short faces whose corners are near the largest double: their RAW takes
// 40 times the room of their text.
std::string amplifying(std::size_t faces) {
    const std::string face =
        "0\n3DFACE\n8\n0\n10\n1e308\n20\n-1e308\n30\n1e308\n11\n-1e308\n21\n1e308\n31\n1e308\n"
        "12\n1e308\n22\n1e308\n32\n-1e308\n13\n-1e308\n23\n-1e308\n33\n-1e308\n";
    std::string s;
    for (std::size_t i = 0; i < faces; ++i) s += face;
    return s;
}

std::string long_lines() {
    std::string s;
    for (int part = 0; part < 3; ++part) {
        s += amplifying(2000);
        s += "999\n" + std::string(std::size_t{3} << 20, 'x') + "\n";
    }
    return s;
}

TEST(ParallelMemory, NothingIsAllocatedOnceReadingBegins) {
    const std::string inputs[] = {amplifying(4000), long_lines()};
    for (const std::string& dxf : inputs) {
        const digest expected = one_thread(dxf);
        for (const unsigned threads : {0u, 2u, 8u}) {
            for (const std::size_t chunk : {std::size_t{16} << 10, std::size_t{256} << 10}) {
                for (const bool stream : {false, true}) {
                    const run_result r = run(dxf, threads, chunk, stream);
                    const std::string where = std::to_string(threads) + " threads, chunk " + std::to_string(chunk) +
                                              (stream ? ", stream" : ", file") + ", input of " +
                                              std::to_string(dxf.size());
                    ASSERT_EQ(r.outcome.result, status::done) << where;
                    ASSERT_EQ(r.out, expected) << where;
                    ASSERT_GT(r.allocations, 0) << where;
                    ASSERT_EQ(r.after_reading, 0) << where;
                    // Within 4 MiB and 2 MiB a thread, of which the process
                    // takes some 3 MiB.
                    if (chunk == std::size_t{256} << 10) {
                        ASSERT_LE(r.outcome.memory, (std::size_t{2} << 20) * (threads == 0 ? 1 : threads) +
                                                        (std::size_t{1} << 20))
                            << where;
                    }
                }
            }
        }
    }
}

TEST(ParallelMemory, AFailedAllocationGivesOneThreadOrNothing) {
    // Each allocation in turn fails: the driver either gives up before it
    // reads or writes anything (and one thread converts), or converts all
    // of it, with fewer threads.
    const std::string dxf = amplifying(2000) + "999\n" + std::string(100000, 'x') + "\n" + amplifying(2000);
    const digest expected = one_thread(dxf);
    for (const unsigned threads : {2u, 8u}) {
        for (const bool stream : {false, true}) {
            const long sites = run(dxf, threads, 4096, stream).allocations;
            ASSERT_GT(sites, 0);
            for (long k = 0; k <= sites; ++k) {
                const run_result r = run(dxf, threads, 4096, stream, k);
                const std::string where = std::to_string(threads) + " threads, " + (stream ? "stream" : "file") +
                                          ", allocation " + std::to_string(k) + " of " + std::to_string(sites);
                if (r.outcome.result == status::not_started) {
                    ASSERT_FALSE(r.read) << where;
                    ASSERT_EQ(r.out.size, 0u) << where;
                } else {
                    ASSERT_EQ(r.outcome.result, status::done) << where;
                    ASSERT_EQ(r.out, expected) << where;
                }
                ASSERT_EQ(r.after_reading, 0) << where;
            }
        }
    }
}

}  // namespace
