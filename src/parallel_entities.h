// The reading by entities on every core: the sections before ENTITIES on
// one thread, the ENTITIES section in chunks on the driver's threads,
// stitched into exactly what one thread gives. Text drawings only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "entity_reader.h"
#include "group_reader.h"
#include "parallel.h"
#include "parallel/chunk_scan.h"

namespace trifacet {

// Where the faces go: formatted into raw (the triangles that reached its
// sink are counted), or, without a format, to options.receiver with their
// layers, in input order.
struct entity_target {
    raw_writer* raw = nullptr;
    const face_format* format = nullptr;
};

struct entity_parallel_outcome {
    enum class status {
        done,            // to the end of the drawing, or where input says
        one_thread,      // short of memory or threads: one thread read it all
        read_failed,     // the output ends with whole records
        out_of_memory,   // what the faces were handed to ran out of it
    };
    status result = status::done;
    entity_outcome input;          // a bad group code, the bound
    bool threaded = false;         // the ENTITIES section was read in chunks
    std::uint64_t triangles = 0;   // then the formatted ones that reached raw's sink
    std::uint64_t chunks = 0;      // chunks cut
    std::uint64_t own_bytes = 0;   // bytes of the ENTITIES section the calling thread read itself
    std::size_t memory = 0;        // bytes the driver held for the run
};

// Converts the drawing that in reads (started, text) as convert_entities()
// does, options.receiver taking the faces where the run is on one thread
// (and, without a format, with threads too). in's input is also given as
// input: a file read at offsets, or the same stream, read on after what in
// holds. The output is the same for every thread count and chunk size
// (options.threads 0: the chunks read by the calling thread itself); after
// a failed write the reading goes on, writing nothing, as on one thread, so
// that what the input says is the same too.
entity_parallel_outcome convert_entities_parallel(group_reader& in, const entity_options& options,
                                                  const entity_target& target, const parallel_input& input,
                                                  const parallel_options& po);

}  // namespace trifacet
