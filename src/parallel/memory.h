// The driver's memory: one mapping, taken before anything is read, carved
// into the slots and the stitcher's buffers. Nothing is allocated after it.
#pragma once

#include <cstddef>
#include <vector>

#include "os.h"
#include "parallel/chunk.h"
#include "parallel/tuning.h"

namespace trifacet::parallel {

class memory {
public:
    // Throws std::bad_alloc when there is not enough.
    memory(const tuning& t, bool stream);

    chunk* chunks() { return chunks_.data(); }
    char* own_reads() const { return own_reads_; }    // line_reader::buffer_size(own_block)
    char* own_room() const { return own_room_; }      // own_room bytes
    char* carry() const { return carry_; }            // reach bytes, for a stream
    os::piece* pieces() const { return pieces_; }     // max_pieces
    std::size_t size() const { return map_.size; }

    static constexpr std::size_t max_pieces = 64;

private:
    struct mapping {
        std::size_t size = 0;
        char* base = nullptr;
        mapping() = default;
        mapping(const mapping&) = delete;
        mapping& operator=(const mapping&) = delete;
        ~mapping() { os::unmap_memory(base, size); }
    } map_;
    std::vector<chunk> chunks_;
    char* own_reads_ = nullptr;
    char* own_room_ = nullptr;
    char* carry_ = nullptr;
    os::piece* pieces_ = nullptr;
};

}  // namespace trifacet::parallel
