// What a thread does to a chunk: a file's is read first, then scanned, and
// its last face finished past its end where the bytes allow.
#pragma once

#include <cstdint>

#include "parallel/chunk.h"
#include "parallel/chunk_scan.h"
#include "parallel/file_chunks.h"
#include "parallel/tuning.h"

namespace trifacet::parallel {

// What a thread does to a chunk, shared by every thread, read only.
// worker: which thread, from 0 (the stitcher's is the last).
class chunk_task {
public:
    virtual void process(std::uint64_t k, chunk& c, char* room, unsigned worker) const = 0;

protected:
    ~chunk_task() = default;
};

// The reading by lines.
struct job final : chunk_task {
    const tuning& t;
    std::int16_t layer;
    const face_format& format;
    const file_input* file;  // nullptr for a stream, whose reader fills the chunks

    job(const tuning& tu, std::int16_t l, const face_format& f, const file_input* in)
        : t(tu), layer(l), format(f), file(in) {}

    // A file's chunk k is read into room, the calling thread's own.
    void process(std::uint64_t k, chunk& c, char* room, unsigned) const override {
        if (file) {
            c.bytes.data = room;
            read_file_chunk(*file, t, k, c.bytes);
        }
        scan_chunk(c, layer, format);
        if (!file || c.scan.open == none || c.scan.full) return;
        // What is held first; then the rest of the room.
        if (!finish_face(c, file->size, layer, format) && read_on(*file, c.bytes))
            finish_face(c, file->size, layer, format);
    }
};

}  // namespace trifacet::parallel
