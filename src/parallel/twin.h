// The chunks without threads: the stitcher reads and scans each one itself,
// in order, when it first asks for it. The same results as the threads
// give, the same every time: the twin that makes the stitcher's tests exact.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parallel/memory.h"
#include "parallel/ring.h"
#include "parallel/stream_chunks.h"
#include "parallel/supply.h"
#include "parallel/work.h"

namespace trifacet::parallel {

class twin_supply final : public chunk_supply {
public:
    twin_supply(const chunk_task& j, chunk* chunks, std::size_t slots, stream_chunks* reader, std::uint64_t count,
                const rooms& file_rooms, chunk_cutter* cutter = nullptr)
        : job_(j), chunks_(chunks), slots_(slots), reader_(reader), room_(reader ? nullptr : file_rooms.room(0)),
          cutter_(cutter), count_(count) {}

    const chunk* scanned(std::uint64_t k) override { return through(k); }
    const chunk* filled(std::uint64_t k) override { return through(k); }
    // The stitcher frees a slot before it asks for a chunk that needs it.
    void release(std::uint64_t) override {}
    void stop() override { stopped_ = true; }

private:
    const chunk* through(std::uint64_t k) {
        while (!stopped_ && done_ <= k && done_ < count_) {
            chunk& c = chunks_[static_cast<std::size_t>(done_ % slots_)];
            if (cutter_ && !cutter_->cut(done_)) {
                count_ = done_;
                break;
            }
            if (reader_ && reader_->fill(c.bytes)) count_ = done_ + 1;
            job_.process(done_, c, room_, 0);
            ++done_;
        }
        return stopped_ || k >= done_ ? nullptr : &chunks_[static_cast<std::size_t>(k % slots_)];
    }

    const chunk_task& job_;
    chunk* const chunks_;
    const std::size_t slots_;
    stream_chunks* const reader_;
    char* const room_;
    chunk_cutter* const cutter_;
    std::uint64_t count_;
    std::uint64_t done_ = 0;
    bool stopped_ = false;
};

}  // namespace trifacet::parallel
