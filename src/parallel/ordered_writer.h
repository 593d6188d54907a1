// The ordered writer: the chunks' output and the stitcher's own, in input
// order, gathered into few writes; a slot is released once what it lent
// has been written. Used by the stitching thread alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "os.h"
#include "parallel/memory.h"
#include "parallel/supply.h"
#include "parallel/tuning.h"
#include "raw_writer.h"

namespace trifacet::parallel {

class ordered_writer {
public:
    // pieces: room for max_pieces; own_room: t.own_room bytes.
    ordered_writer(raw_writer& out, chunk_supply& chunks, const tuning& t, os::piece* pieces,
                   std::size_t max_pieces, char* own_room);

    // Output in a chunk's memory, lent until the chunk is released, and the
    // triangles it holds.
    void add(const char* data, std::size_t n, std::uint64_t triangles);
    // The stitcher's own scan put a face of this many triangles into the
    // writer whose sink is own().
    void own_triangles(std::uint64_t n) { own_triangles_ += n; }
    // The sink of the stitcher's own output: copied, and written in turn.
    static bool own(void* ctx, const char* data, std::size_t n);

    // The stitcher is done with the chunks before upto; their slots are
    // released once their output is written, which waits for a few.
    void retire(std::uint64_t upto);
    // The same, written at once: their slots are needed now.
    void retire_now(std::uint64_t upto);
    // Chunk k is to be read: its slot must be free or hold it.
    void make_room(std::uint64_t k) {
        if (k >= released_ + slots_) flush();
    }

    // Whether it holds output not yet written.
    bool holds() const { return n_ > 0; }
    // Writes all it holds; false once a write failed, after which nothing
    // more is read.
    bool flush();
    bool failed() const { return failed_; }
    // The triangles of the output written.
    std::uint64_t triangles() const { return written_triangles_; }
    std::uint64_t released() const { return released_; }
    std::size_t slots() const { return slots_; }

private:
    raw_writer& out_;
    chunk_supply& chunks_;
    const std::size_t slots_;
    const std::size_t batch_bytes_, batch_pieces_;
    os::piece* const pieces_;
    const std::size_t max_pieces_;
    std::size_t n_ = 0;      // pieces held
    std::size_t bytes_ = 0;  // and their bytes
    std::array<std::uint64_t, memory::max_pieces> triangles_{};  // of each piece
    // The own scan's, put but not yet handed over; and those written.
    std::uint64_t own_triangles_ = 0;
    std::uint64_t written_triangles_ = 0;
    char* const own_;
    const std::size_t own_room_;
    std::size_t own_used_ = 0;
    std::uint64_t retired_ = 0;
    std::uint64_t released_ = 0;
    bool failed_ = false;
};

}  // namespace trifacet::parallel
