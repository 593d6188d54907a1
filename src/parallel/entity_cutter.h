// Where a file's ENTITIES section is cut into chunks, as they are handed
// out: each takes as much input as gives about the output that a chunk
// should hold, as the chunks scanned last show it, at most the chunk size.
// A drawing whose INSERTs place many faces gets small chunks, so that the
// placing runs on every thread too.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "parallel/entity_chunk.h"
#include "parallel/ring.h"

namespace trifacet::parallel {

class entity_cutter final : public chunk_cutter {
public:
    // From offset from (an entity start) to the end of the input; fit: the
    // input a chunk should take, which the chunks' threads update.
    entity_cutter(entity_results* results, std::size_t slots, std::uint64_t from, std::uint64_t size,
                  std::size_t most, const std::atomic<std::size_t>& fit)
        : results_(results), slots_(slots), next_(from), first_(from), size_(size), most_(most), fit_(fit) {}

    // Under the ring's lock, or on the stitcher's thread without threads:
    // the slot is free.
    bool cut(std::uint64_t k) override {
        if (next_ >= size_) return false;
        const std::uint64_t n = std::min<std::uint64_t>(std::max<std::size_t>(fit_.load(std::memory_order_relaxed), 1), most_);
        entity_results& r = results_[k % slots_];
        r.begin = next_;
        r.end = std::min(size_, next_ + n);
        r.first = next_ == first_;
        next_ = r.end;
        return true;
    }

private:
    entity_results* const results_;
    const std::size_t slots_;
    std::uint64_t next_;
    const std::uint64_t first_;
    const std::uint64_t size_;
    const std::size_t most_;
    const std::atomic<std::size_t>& fit_;
};

}  // namespace trifacet::parallel
