// The RAW writer of a conversion, with the count of the triangles that
// reached its target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "raw_writer.h"

namespace trifacet::library {

// Where the bytes go: a sink, and one that writes several pieces at once
// where there is one; and the stream, when what is written can be written
// again in place from offset `at` on (a regular file), as the counts in a
// header are.
struct raw_target {
    raw_writer::sink_fn sink = nullptr;
    raw_writer::gather_fn gather = nullptr;
    void* ctx = nullptr;
    std::FILE* in_place = nullptr;
    std::uint64_t at = 0;
};

class counted_writer {
public:
    explicit counted_writer(const raw_target& to);
    counted_writer(const counted_writer&) = delete;
    counted_writer& operator=(const counted_writer&) = delete;

    raw_writer& writer() { return out_; }

    // The triangles of a face just written to writer(): they count once
    // the block that holds them is written.
    void wrote(std::uint64_t triangles) { pending_ += triangles; }

    // Triangles that others wrote to writer() and saw reach the target.
    void reached(std::uint64_t triangles) { written_ += triangles; }

    bool flush() { return out_.flush(); }
    bool failed() const { return out_.failed(); }

    // The triangles in what reached the target.
    std::uint64_t triangles() const { return written_; }

private:
    static bool sink(void* ctx, const char* data, std::size_t n);
    static bool gather(void* ctx, const raw_writer::piece* pieces, std::size_t n);
    void count();

    raw_target to_;
    std::uint64_t pending_ = 0;
    std::uint64_t written_ = 0;
    raw_writer out_;
};

}  // namespace trifacet::library
