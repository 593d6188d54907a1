// What a chunk of the ENTITIES section gives the stitcher: the places where
// its own reading stands at an entity start with nothing open, each with
// what it wrote before it, and how the reading ended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parallel/tuning.h"

namespace trifacet::parallel {

// A place where the chunk's reading stands at an entity's pair 0 with
// nothing open: a reading that starts there goes on the same.
struct entity_mark {
    std::uint64_t at;      // where its code line begins in the input
    std::uint64_t line;    // that line, counted from the chunk's first (1)
    std::uint64_t placed;  // faces placed by INSERTs before it
    std::size_t out_end;   // the chunk's output before it
    std::uint64_t triangles;  // in that output
};

// Written by the chunk's scanning thread; read by the stitcher once it is
// scanned.
struct entity_results {
    enum class ending {
        next,       // at the first entity start of the next chunk: the last mark
        open,       // where the stitcher reads on: the last mark
        input_end,  // at the end of the input, everything written
        eof,        // at 0/EOF, everything written
        bad_code,   // at a code line that is no integer, at bad_line
    };
    // Marks, in input order; none: the chunk has no entity start of its own.
    entity_mark* marks = nullptr;
    std::size_t room = 0;
    std::size_t count = 0;
    ending how = ending::open;
    std::uint64_t bad_line = 0;  // from the chunk's first line (1)
    // All it wrote: to the last mark, or to its end.
    std::size_t out_end = 0;
    std::uint64_t triangles = 0;
    std::uint64_t placed = 0;

    // Set as the chunk is handed out: the input it takes, [begin, end),
    // and whether it is the first, which begins at an entity start that is
    // known.
    std::uint64_t begin = 0, end = 0;
    bool first = false;
};

}  // namespace trifacet::parallel
