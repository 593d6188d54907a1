// A file's chunks, read at offsets by the thread that scans them: cut at
// line feeds, and read on past their end where their last face runs on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parallel.h"
#include "parallel/chunk.h"
#include "parallel/tuning.h"

namespace trifacet::parallel {

struct file_input {
    parallel_input::read_at_fn read_at;
    void* ctx;
    std::uint64_t size;

    // All n bytes at offset, or false.
    bool read(char* data, std::size_t n, std::uint64_t offset) const {
        std::size_t got = 0;
        return read_at(ctx, data, n, offset, got) && got == n;
    }
};

// How many chunks the file has.
std::uint64_t file_chunks(std::uint64_t size, const tuning& t);

// Reads chunk k: its bytes from offset k * chunk - 1 (0 for the first) to
// (k + 1) * chunk - 1, and a little more. Its scan's range starts after the
// first line feed in them (at 0 for the first) and ends after the first one
// at or after (k + 1) * chunk - 1, or at the end of the input; where no
// line feed lies within reach, it ends before the long line, for the
// stitcher to read on. A failed read of its own bytes fails the chunk; one
// past them (a guess) only shortens it.
void read_file_chunk(const file_input& in, const tuning& t, std::uint64_t k, chunk_bytes& b);

// Reads on into the rest of the chunk's room, for its last face; false
// when there was nothing to read or the read failed.
bool read_on(const file_input& in, chunk_bytes& b);

}  // namespace trifacet::parallel
