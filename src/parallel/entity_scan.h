// A chunk of the ENTITIES section read by its own entity machine: where it
// can start for certain, its marks and output, and what a thread does to
// such a chunk. Single-threaded: one thread scans a chunk, with a machine
// of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "entities/groups.h"
#include "entities/machine.h"
#include "parallel/chunk.h"
#include "parallel/entity_chunk.h"
#include "parallel/entity_output.h"
#include "parallel/file_chunks.h"
#include "parallel/work.h"

namespace trifacet::parallel {

using text_machine = entities::machine<entities::text_groups>;

// Where a chunk that begins at line start from can start for certain, in
// the bytes [from, end): the first line that reads as the code 0 and is
// followed by a line that reads as no integer. Such a line cannot be a
// value line, whose next line would be a code line: either the drawing's
// pairs have it as a code line too, or the line after it breaks them (a
// bad group code), wherever they are read from. Lines end as the group
// reader ends them; the code line must begin before limit. none: no such
// line.
std::uint64_t certain_start(const char* data, std::uint64_t at, std::uint64_t from, std::uint64_t end,
                            std::uint64_t limit);

// What a chunk's thread needs, shared by all of them, read only.
struct entity_scan_config {
    const tuning& t;
    const file_input* file;       // nullptr for a stream, whose reader fills the chunks
    const face_format* format;    // nullptr: records for a receiver
    std::size_t gap;              // bytes of input between two marks, at least
    std::size_t target;           // output a chunk should hold, for the cutter
    std::atomic<std::size_t>* fit;  // where the chunks tell it how much input that takes
};

// A thread's own: its machine and where its faces go.
struct entity_worker {
    raw_writer idle;  // where faces would go between chunks: nowhere
    text_machine m;
    entity_sink sink;

    entity_worker(const text_machine& from, const face_format* format)
        : idle(raw_writer::in_memory{}, raw_writer::max_reserve),
          m(text_machine::for_chunks{}, from, idle),
          sink(format, idle, 0, nullptr) {}
};

// Reads chunk k (a file's, into room) and scans it into its results,
// which results[k % slots] holds.
class entity_task final : public chunk_task {
public:
    // One worker for each thread that scans, the stitcher's last.
    entity_task(const entity_scan_config& config, entity_results* results, std::size_t slots,
                std::vector<std::unique_ptr<entity_worker>>& workers)
        : config_(config), results_(results), slots_(slots), workers_(workers) {}

    void process(std::uint64_t k, chunk& c, char* room, unsigned worker) const override;

private:
    const entity_scan_config& config_;
    entity_results* const results_;
    const std::size_t slots_;
    std::vector<std::unique_ptr<entity_worker>>& workers_;
};

}  // namespace trifacet::parallel
