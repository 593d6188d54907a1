// The stitcher: takes each chunk's own results where its scan agrees with
// the one sequential scan, and scans on itself where they differ, until
// they agree again. The same with threads or without; it runs on the
// calling thread, and touches a chunk only once the supply hands it over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "face_scanner.h"
#include "parallel.h"
#include "parallel/chunk_scan.h"
#include "parallel/ordered_writer.h"
#include "parallel/own_input.h"
#include "parallel/supply.h"

namespace trifacet::parallel {

class stitcher {
public:
    // own_reads: line_reader::buffer_size(t.own_block) bytes.
    stitcher(chunk_supply& chunks, ordered_writer& out, own_input& in, const tuning& t, char* own_reads,
             std::int16_t layer, std::FILE* messages, warning_hook warned, const face_format& format);

    // To the end of the input, a failed read or a failed write; everything
    // taken is written.
    parallel_outcome::status run();
    std::uint64_t own_bytes() const { return own_bytes_; }

private:
    enum class ended { agreed, input_end, read_failed, write_failed };
    struct synced {
        ended how;
        std::uint64_t q;  // where the two scans agree
    };

    parallel_outcome::status stitch();
    synced scan_on(std::uint64_t from, std::uint64_t& j);
    std::uint64_t take(std::uint64_t k, const chunk& c, std::uint64_t q);
    bool agrees(std::uint64_t k, const chunk& c, std::uint64_t q);
    // Whether the sequential scan at q is done with the chunk: its own
    // scan holds nothing from q on, and a stream's bytes, which are read
    // from the ring, are read.
    bool passed(const chunk& c, std::uint64_t q) const {
        if (in_.from_stream()) return q >= c.bytes.held_end();
        return c.bytes.start == c.bytes.end || q >= c.bytes.end;
    }
    const chunk* scanned(std::uint64_t k) {
        out_.make_room(k);
        return chunks_.scanned(k);
    }
    // The first of chunk k's events that may hold the stitcher's position.
    std::size_t& cursor(std::uint64_t k) {
        if (k != cursor_chunk_) {
            cursor_chunk_ = k;
            cursor_ = 0;
        }
        return cursor_;
    }

    chunk_supply& chunks_;
    ordered_writer& out_;
    own_input& in_;
    const tuning& t_;
    char* const own_reads_;
    const std::int16_t layer_;
    std::FILE* const messages_;
    const warning_hook warned_;  // beside each warning's line
    const face_format& format_;
    raw_writer own_out_;  // the stitcher's own output, into out_
    std::unique_ptr<number_cache> numbers_;  // for its own output
    std::uint64_t own_bytes_ = 0;
    std::uint64_t cursor_chunk_ = none;
    std::size_t cursor_ = 0;
};

}  // namespace trifacet::parallel
