// The parallel driver: the conversion on every core, byte-identical to one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "line_reader.h"
#include "raw_writer.h"

namespace trifacet {

struct parallel_options {
    unsigned threads = 2;                            // scanning threads
    std::size_t chunk = std::size_t{256} << 10;      // bytes of input a chunk
    // How far past its end a chunk may look for the line feed that ends it;
    // beyond that (a file without line feeds, say) the rest of the input is
    // converted by one thread.
    std::size_t max_reach = std::size_t{1} << 20;
    // Called for each warning in order, beside its line on messages.
    void (*warned)(void* ctx) = nullptr;
    void* warned_ctx = nullptr;
};

// Where the input comes from: a file that the threads read at offsets, or a
// stream read in order.
struct parallel_input {
    using read_at_fn = bool (*)(void* ctx, char* data, std::size_t n, std::uint64_t offset, std::size_t& got);
    read_at_fn read_at = nullptr;  // as os::read_at; with size
    void* ctx = nullptr;
    std::uint64_t size = 0;
    input_source* stream = nullptr;  // when read_at is not given
};

// Converts the input as convert() does, from its first line: the input is
// cut into chunks at line feeds, each chunk is scanned on its own as if it
// began outside a face, and the results are stitched in order into exactly
// those of one sequential scan, which goes on sequentially wherever the two
// differ. The same RAW bytes, the same warnings in the same order; a failed
// read ends the output with whole records and sets read_failed. False when
// no thread could be started: then nothing has been read or written. The
// triangles that reached raw_out_file's sink go to triangles.
bool convert_parallel(const parallel_input& in, std::int16_t layer, raw_writer& raw_out_file, std::FILE* messages,
                      const parallel_options& options, bool& read_failed, std::uint64_t* triangles = nullptr);

}  // namespace trifacet
