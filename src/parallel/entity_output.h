// Where the faces of the reading by entities on threads go: formatted by
// the chunks' own threads, as the reading by lines formats them; or, for a
// receiver that wants them with their layers (triangles in memory, layers
// chosen by name, summaries), as records that the stitcher hands to the
// receiver in input order. The reading by lines writes the same records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "face.h"
#include "face_sink.h"
#include "line_reader.h"
#include "parallel/chunk_scan.h"
#include "raw_writer.h"

namespace trifacet::parallel {

class ordered_writer;

// Used by one thread: a chunk's, or the stitcher's own.
class entity_sink final : public face_receiver {
public:
    // format: how faces become bytes, or nullptr for records. room: the
    // bytes out may hold (0: out flushes as it must); past it the sink is
    // full and takes nothing more. own: the ordered writer that out's sink
    // feeds, which counts the triangles of the stitcher's own output.
    entity_sink(const face_format* format, raw_writer& out, std::size_t room, ordered_writer* own)
        : format_(format), out_(&out), room_(room), own_(own) {}

    void take(face& f, std::string_view layer, bool first) override;
    void dropped(std::string_view layer) override;
    void skipped(std::string_view layer) override;

    // Writes to out from now on, empty, with this room; and not full.
    void restart(raw_writer& out, std::size_t room) {
        out_ = &out;
        room_ = room;
        full_ = false;
        triangles_ = 0;
        known_ = false;
    }
    // The next record names its layer again: the stitcher may take what
    // follows without what came before.
    void new_piece() { known_ = false; }
    bool full() const { return full_; }
    std::size_t size() const { return out_->size(); }
    const bool* full_flag() const { return &full_; }
    std::uint64_t triangles() const { return triangles_; }
    // Back to an earlier size of out (what was written after it is
    // dropped), with its triangles; not full.
    void truncate(std::size_t size, std::uint64_t triangles);

private:
    bool fits(std::size_t n);
    void put(const void* data, std::size_t n);
    // The layer record, where the layer differs from the last one written.
    bool layer(std::string_view name, std::size_t more);

    const face_format* const format_;
    raw_writer* out_;
    std::size_t room_;
    ordered_writer* const own_;
    bool full_ = false;
    std::uint64_t triangles_ = 0;
    bool known_ = false;
    std::string last_;
};

// The reading by lines as records for a receiver: each face's layer, then
// the face, or that it gave no triangle.
extern const face_format line_records;

// The records in order, handed to a receiver: the sink of the raw_writer
// that the ordered writer writes to. Records may be cut anywhere between
// two calls.
class record_reader {
public:
    explicit record_reader(face_receiver& to) : to_(to) {}

    // As raw_writer::sink_fn, with ctx this: false once the receiver has
    // failed or memory ran out (out_of_memory() then).
    static bool sink(void* ctx, const char* data, std::size_t n);
    bool out_of_memory() const { return out_of_memory_; }
    const bool* out_of_memory_flag() const { return &out_of_memory_; }

private:
    bool read(const char* data, std::size_t n);
    // One whole record at p (n bytes in hand); its size, or 0 when it is
    // not whole yet.
    std::size_t record(const char* p, std::size_t n);

    face_receiver& to_;
    std::string layer_;
    std::string partial_;  // a record cut between two calls
    bool out_of_memory_ = false;
};

}  // namespace trifacet::parallel
