// The parallel driver: its memory, its threads (or none), the stitcher
// over their chunks, and the one entry point.
#include <new>
#include <optional>

#include "parallel.h"
#include "parallel/chunk_scan.h"
#include "parallel/memory.h"
#include "parallel/ordered_writer.h"
#include "parallel/own_input.h"
#include "parallel/stitcher.h"
#include "parallel/stream_chunks.h"
#include "parallel/threads.h"
#include "parallel/twin.h"
#include "parallel/work.h"

namespace trifacet {

// Builds the whole pipeline first and only then runs it: a chunk supply feeds the stitcher, which
// shares one ordered writer with the reader of its own input. A setup that runs out of memory
// returns not_started before the stitcher has run, so the caller can still convert on one thread.
parallel_outcome convert_parallel(const parallel_input& in, std::int16_t layer, raw_writer& raw_out_file,
                                  std::FILE* messages, const parallel_options& options) {
    using namespace parallel;
    parallel_outcome result;
    const bool stream = in.read_at == nullptr;
    const tuning t = tuning::from(options, stream);
    const file_input file{in.read_at, in.ctx, in.size};
    const face_format& format = options.format ? *options.format : raw_format;
    const job j{t, layer, format, stream ? nullptr : &file};
    // A stream's size is not known up front, so its count stays none; a file's follows from its
    // size and the tuning.
    const std::uint64_t count = stream ? none : file_chunks(in.size, t);
    // Everything the run needs, before anything is read: short of memory
    // or threads here, one thread does it all.
    std::optional<memory> mem;
    // Declaration order matters: locals are destroyed in reverse, so the stitcher goes first and
    // the memory that the others point into goes last.
    std::optional<stream_chunks> reader;
    std::optional<threaded_supply> threads;
    std::optional<twin_supply> twin;
    std::optional<ordered_writer> out;
    std::optional<own_input> own;
    std::optional<stitcher> stitch;
    try {
        mem.emplace(t, stream);
        if (stream) reader.emplace(*in.stream, t, mem->carry());
        stream_chunks* const r = stream ? &*reader : nullptr;
        chunk_supply* chunks;
        // With zero threads the twin takes the same arguments, and the code below sees only a
        // chunk_supply.
        if (t.threads > 0) {
            chunks = &threads.emplace(j, mem->chunks(), t.slots, r, count, mem->file_rooms());
        } else {
            chunks = &twin.emplace(j, mem->chunks(), t.slots, r, count, mem->file_rooms());
        }
        out.emplace(raw_out_file, *chunks, t, mem->pieces(), memory::max_pieces, mem->own_room());
        own.emplace(in, *chunks, *out);
        stitch.emplace(*chunks, *out, *own, t, mem->own_reads(), layer, messages,
                       warning_hook{options.warned, options.warned_ctx}, format);
        // Started last, once all that the threads and the stitcher share exists; a refused start
        // joins the out-of-memory path.
        if (threads && !threads->start(t.threads)) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        result.result = parallel_outcome::status::not_started;
        return result;
    }
    result.memory = mem->size() + t.own_writes;
    result.result = stitch->run();
    // Read after run() has returned, when the totals are final.
    result.own_bytes = stitch->own_bytes();
    result.triangles = out->triangles();
    return result;
}

}  // namespace trifacet
