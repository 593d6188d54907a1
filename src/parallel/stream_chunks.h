// A stream's chunks, read in order by one thread: each ends after its last
// line feed, and what follows begins the next.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "line_reader.h"
#include "parallel/chunk.h"
#include "parallel/tuning.h"

namespace trifacet::parallel {

class stream_chunks {
public:
    // carry: reach bytes, for the start of a line that a chunk passes on;
    // offset: where the stream begins in the input; size: the bytes a chunk
    // takes, as it changes during the run (at most t.chunk), or nullptr for
    // t.chunk.
    stream_chunks(input_source& in, const tuning& t, char* carry, std::uint64_t offset = 0,
                  const std::atomic<std::size_t>* size = nullptr)
        : in_(in), t_(t), carry_(carry), size_(size), offset_(offset) {}

    // Fills b with the next chunk of the stream; true when it is the last
    // (the end of the input, or a failed read). A line that a chunk cannot
    // pass on (longer than reach) stays in it, out of its scan's range, and
    // the next chunk's scan begins after its first line feed.
    bool fill(chunk_bytes& b);

private:
    input_source& in_;
    const tuning& t_;
    char* const carry_;
    const std::atomic<std::size_t>* const size_;
    std::size_t carried_ = 0;
    std::uint64_t offset_ = 0;  // of the next chunk
    bool mid_line_ = false;     // the next chunk begins inside a line
};

}  // namespace trifacet::parallel
