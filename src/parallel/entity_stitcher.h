// The stitcher of the reading by entities: takes each chunk's output from a
// mark where the one sequential reading stands at the same entity start,
// clean as the chunk's own reading is there, and reads on by itself, with
// the drawing's own machine, wherever a chunk could not finish (an entity
// past its end, a POLYLINE run, an INSERT whose faces outgrow its room, a
// section) or starts elsewhere, until the two agree again. Runs on the
// calling thread, with threads or without.
#pragma once

#include <cstddef>
#include <cstdint>

#include "entity_reader.h"
#include "parallel/entity_chunk.h"
#include "parallel/entity_output.h"
#include "parallel/entity_scan.h"
#include "parallel/ordered_writer.h"
#include "parallel/own_input.h"
#include "parallel/supply.h"

namespace trifacet::parallel {

class entity_stitcher {
public:
    enum class status { done, read_failed, out_of_memory };

    // m: the drawing's machine, paused at the first entity of the ENTITIES
    // section, writing to own_out (whose sink feeds out) through own_sink.
    // own_reads: group_reader::buffer_size(group_reader::default_block)
    // bytes. abort: set once what the output is handed to runs out of
    // memory.
    entity_stitcher(chunk_supply& chunks, ordered_writer& out, own_input& in, char* own_reads, text_machine& m,
                    raw_writer& own_out, entity_sink& own_sink, const entity_results* results, std::size_t slots,
                    std::uint64_t max_placed, const bool* abort)
        : chunks_(chunks), out_(out), in_(in), own_reads_(own_reads), m_(m), own_out_(own_out),
          own_sink_(own_sink), results_(results), slots_(slots), max_placed_(max_placed), abort_(abort),
          sections_(m.sections()) {}

    // From the entity start at offset at, on line, to the end; what the
    // input gave (a bad group code, the bound) in input.
    status run(std::uint64_t at, std::uint64_t line, entity_outcome& input);
    std::uint64_t own_bytes() const { return own_bytes_; }

private:
    enum class taken { next, open, end, too_many };
    struct place {
        std::uint64_t at;    // an entity start, where the sequential reading is clean
        std::uint64_t line;  // of its code line
        std::uint64_t j;     // the chunk that may hold it
    };

    status stitch(place p, entity_outcome& input);
    // The sequential reading from p, until it agrees with a chunk at an
    // entity start after p (then true, with p there) or to the end.
    bool scan_on(place& p, bool agree, entity_outcome& input, status& st);
    taken take(const chunk& c, const entity_results& r, std::size_t mark, place& p, entity_outcome& input);

    const entity_results& results(std::uint64_t k) const { return results_[k % slots_]; }
    // While chunk k's scan is not done, what the writer holds is written,
    // rather than after it: the writing is the stitcher's longest work.
    const chunk* scanned(std::uint64_t k) {
        out_.make_room(k);
        if (out_.holds() && chunks_.waits(k)) out_.flush();
        return chunks_.scanned(k);
    }
    // Whether chunk k has no mark at or after offset at; for a stream, also
    // whether its bytes lie before it (the stitcher reads them from the
    // ring).
    bool passed(const chunk& c, const entity_results& r, std::uint64_t at) const {
        if (in_.from_stream() && at < c.bytes.held_end()) return false;
        return c.bytes.failed || r.count == 0 || r.marks[r.count - 1].at < at;
    }
    // Whether chunk k has a mark at offset at (which must not go back).
    bool marked(std::uint64_t k, const entity_results& r, std::uint64_t at, std::size_t& mark);
    bool aborted() const { return abort_ && *abort_; }

    chunk_supply& chunks_;
    ordered_writer& out_;
    own_input& in_;
    char* const own_reads_;
    text_machine& m_;
    raw_writer& own_out_;
    entity_sink& own_sink_;
    const entity_results* const results_;
    const std::size_t slots_;
    const std::uint64_t max_placed_;
    const bool* const abort_;
    const std::uint64_t sections_;  // once more begin, the chunks' readings no longer hold
    std::uint64_t own_bytes_ = 0;
    std::uint64_t cursor_chunk_ = none;
    std::size_t cursor_ = 0;
};

}  // namespace trifacet::parallel
