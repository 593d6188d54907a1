// The driver's memory: one mapping, taken before anything is read, carved
// into the slots, the rooms where a file's chunks are read, and the
// stitcher's buffers. Nothing is allocated after it.
#pragma once

#include <cstddef>
#include <vector>

#include "line_reader.h"
#include "os.h"
#include "parallel/chunk.h"
#include "parallel/tuning.h"

namespace trifacet::parallel {

// The rooms of a file's chunks' bytes, one for each thread that reads them.
struct rooms {
    char* base;
    std::size_t each;
    // Room i, past the line reader's padding before it.
    char* room(std::size_t i) const { return base + i * each + line_reader::padding_before; }
};

class memory {
public:
    // Throws std::bad_alloc when there is not enough.
    memory(const tuning& t, bool stream);

    chunk* chunks() { return chunks_.data(); }
    const rooms& file_rooms() const { return rooms_; }  // t.rooms of them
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
    rooms rooms_{nullptr, 0};
    char* own_reads_ = nullptr;
    char* own_room_ = nullptr;
    char* carry_ = nullptr;
    os::piece* pieces_ = nullptr;
};

}  // namespace trifacet::parallel
