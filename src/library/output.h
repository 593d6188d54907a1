// The RAW writer of a conversion, with the count of the triangles that
// reached its target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raw_writer.h"

namespace trifacet::library {

// Where the RAW bytes go: a sink, and one that writes several pieces at once
// where there is one.
struct raw_target {
    raw_writer::sink_fn sink = nullptr;
    raw_writer::gather_fn gather = nullptr;
    void* ctx = nullptr;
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

    // From now on the triangles are counted in the bytes themselves (four
    // line feeds each), for writers that others fill too.
    void count_bytes() { by_bytes_ = true; }

    bool flush() { return out_.flush(); }

    // The triangles in what reached the target.
    std::uint64_t triangles() const { return written_ + line_feeds_ / 4; }

private:
    static bool sink(void* ctx, const char* data, std::size_t n);
    static bool gather(void* ctx, const raw_writer::piece* pieces, std::size_t n);
    void count(const char* data, std::size_t n);

    raw_target to_;
    std::uint64_t pending_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t line_feeds_ = 0;
    bool by_bytes_ = false;
    raw_writer out_;
};

// The line feeds in data[0, n).
std::uint64_t count_line_feeds(const char* data, std::size_t n);

}  // namespace trifacet::library
