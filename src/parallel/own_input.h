// The input from an offset on, for the stitcher's own scans: a file read at
// offsets, a stream from the chunks in the ring. Used by the stitching
// thread alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parallel.h"
#include "parallel/ordered_writer.h"
#include "parallel/supply.h"

namespace trifacet::parallel {

class own_input {
public:
    own_input(const parallel_input& in, chunk_supply& chunks, ordered_writer& out)
        : in_(in), chunks_(chunks), out_(out) {}

    // Reads on from offset, which lies in chunk k.
    void seek(std::uint64_t offset, std::uint64_t k) {
        at_ = offset;
        chunk_ = k;
    }
    bool from_stream() const { return in_.read_at == nullptr; }
    // As input_source::source_fn, with ctx this.
    static bool read(void* ctx, char* data, std::size_t n, std::size_t& got);

private:
    bool read_file(char* data, std::size_t n, std::size_t& got);
    bool read_stream(char* data, std::size_t n, std::size_t& got);

    const parallel_input& in_;
    chunk_supply& chunks_;
    ordered_writer& out_;
    std::uint64_t at_ = 0;
    std::uint64_t chunk_ = 0;  // a stream's chunk that holds at_
};

}  // namespace trifacet::parallel
