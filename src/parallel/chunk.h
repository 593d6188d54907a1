// A chunk of the input in its slot: its bytes, as whoever fills it left
// them, and what its own scan found, as its scanning thread left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "line_reader.h"
#include "parallel/tuning.h"
#include "raw_writer.h"

namespace trifacet::parallel {

// A face start that a chunk's own scan met: from its 3DFACE line to the end
// of the last line read for it, counted from the chunk's first byte (which
// a chunk's room keeps within 32 bits), whether it warned, and the chunk's
// output and its triangles up to the end of what it wrote.
struct face_event {
    std::uint32_t start, end;
    std::uint32_t out_end;
    std::uint32_t triangles;
    bool warned;
};

// Written by whoever fills the chunk (a file's worker, a stream's reader);
// read by its scan and by the stitcher once it is filled.
struct chunk_bytes {
    char* data = nullptr;  // room bytes, with the line reader's padding around them
    std::size_t room = 0;
    std::uint64_t at = 0;   // data[0, held) holds the input from offset at on
    std::size_t held = 0;
    // Its own scan's range, from a line start to the end of a line:
    // start == end when it has none.
    std::uint64_t start = 0, end = 0;
    bool failed = false;  // a read of its bytes failed

    const char* from(std::uint64_t offset) const { return data + static_cast<std::size_t>(offset - at); }
    std::uint64_t held_end() const { return at + held; }
    // Whoever fills it first clears the line reader's padding around the
    // room, which a scan may read.
    void clear_padding() {
        std::memset(data - line_reader::padding_before, 0, line_reader::padding_before);
        std::memset(data + room, 0, line_reader::padding);
    }
};

// Written by its scanning thread; read by the stitcher once it is scanned.
struct chunk_scan {
    face_event* events = nullptr;
    std::size_t events_room = 0;
    std::size_t count = 0;
    std::uint32_t triangles = 0;  // in out
    raw_writer out;  // in the slot's memory: it never grows
    std::size_t out_room;
    std::uint64_t open = none;  // a face still open where the scan stopped
    bool full = false;          // it stopped for want of room

    chunk_scan(char* out_memory, std::size_t room)
        : out(raw_writer::in_memory{}, out_memory, room), out_room(room) {}
};

// Each in cache lines of its own: the threads that fill and scan two chunks
// side by side write to them face by face.
struct alignas(64) chunk {
    chunk_bytes bytes;
    chunk_scan scan;
};

}  // namespace trifacet::parallel
