// The parallel driver: the conversion on every core, byte-identical to one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "line_reader.h"
#include "output/face_format.h"
#include "raw_writer.h"

namespace trifacet {

struct parallel_options {
    // Scanning threads. 0: none at all, the calling thread reads and scans
    // every chunk itself, in order, as it needs them (the same result, and
    // the same every time: for tests).
    unsigned threads = 2;
    std::size_t chunk = std::size_t{256} << 10;  // bytes of input a chunk
    // How far past its end a chunk reads, to find the line feed that ends
    // it and to finish its last face; where that is not enough (a longer
    // line, a longer face) the calling thread scans on from there.
    std::size_t max_reach = std::size_t{16} << 10;
    // How faces become output: RAW where null.
    const face_format* format = nullptr;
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

struct parallel_outcome {
    enum class status {
        done,         // to the end of the input
        not_started,  // short of memory or threads: nothing read or written, use one thread
        read_failed,  // the output ends with whole records
        write_failed, // and nothing more was read
    };
    status result = status::done;
    // The triangles whose bytes reached raw_out_file's sink: whole ones.
    std::uint64_t triangles = 0;
    // What the run took, for the tests and the benchmark.
    std::uint64_t chunks = 0;     // chunks cut
    std::uint64_t own_bytes = 0;  // bytes of input the calling thread scanned itself
    std::size_t memory = 0;       // bytes the driver held for the run
};

// Converts the input as convert() does, from its first line: the input is
// cut into chunks at line feeds (chunk k's bytes are read from offset
// k * chunk - 1 on), each chunk is scanned on its own as if it began outside
// a face, and the results are stitched in order into exactly those of one
// sequential scan, which the calling thread runs itself wherever the two
// differ. The same bytes, the same warnings in the same order. All its
// memory is taken before anything is read: when that or every thread
// fails, nothing is read or written (not_started).
parallel_outcome convert_parallel(const parallel_input& in, std::int16_t layer, raw_writer& raw_out_file,
                                  std::FILE* messages, const parallel_options& options);

}  // namespace trifacet
