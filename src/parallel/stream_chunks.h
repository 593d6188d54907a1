// A stream's chunks, read in order by one thread: each ends after its last
// line feed, and what follows begins the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_reader.h"
#include "parallel/chunk.h"
#include "parallel/tuning.h"

namespace trifacet::parallel {

class stream_chunks {
public:
    // carry: reach bytes, for the start of a line that a chunk passes on.
    stream_chunks(input_source& in, const tuning& t, char* carry) : in_(in), t_(t), carry_(carry) {}

    // Fills b with the next chunk of the stream; true when it is the last
    // (the end of the input, or a failed read). A line that a chunk cannot
    // pass on (longer than reach) stays in it, out of its scan's range, and
    // the next chunk's scan begins after its first line feed.
    bool fill(chunk_bytes& b);

private:
    input_source& in_;
    const tuning& t_;
    char* const carry_;
    std::size_t carried_ = 0;
    std::uint64_t offset_ = 0;  // of the next chunk
    bool mid_line_ = false;     // the next chunk begins inside a line
};

}  // namespace trifacet::parallel
