// The output of a conversion in its format: the header, the faces' bytes
// (through the record assembler where the format needs one), the trailer,
// and the counts in the header, finished in place where the output can be
// written again there, else by way of a temporary file; with the count of
// the triangles that reached the output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "library/output.h"
#include "output/assembler.h"
#include "output/face_format.h"
#include "output/file_parts.h"
#include "trifacet/trifacet.h"

namespace trifacet::library {

class format_writer {
public:
    // Opens what the format needs (temporary files) and writes the header:
    // its counts are finished at the end. failed() when that could not be.
    format_writer(mesh_format format, bool weld, const raw_target& to);
    ~format_writer();
    format_writer(const format_writer&) = delete;
    format_writer& operator=(const format_writer&) = delete;

    const face_format& encoder() const { return encoder_; }
    // Where the encoder's bytes go, whole faces at a time.
    raw_writer& records() {
        layer_known_ = false;  // others' records may change the group
        return records_ ? *records_ : body_->writer();
    }
    // A face, encoded here.
    void face(const face& f, std::string_view layer) {
        if (by_own_way_) {
            if (direct_obj_ && records_->size() == 0) {
                assembler_->obj_face(f, layer, numbers_.get());
            } else {
                own_way_face(f, layer);
            }
            return;
        }
        encoder_.put(f, layer, records_ ? *records_ : body_->writer(), numbers_.get());
        if (!records_) body_->wrote(static_cast<std::uint64_t>(f.npnts - 2));
    }
    // Triangles that others encoded into records() and saw reach its sink.
    void reached(std::uint64_t triangles) {
        if (!records_) body_->reached(triangles);
    }

    // Where the faces' bytes are the file's own RAW, their writer: the one
    // thread's loop writes there directly. Else null.
    counted_writer* raw_body() { return format_ == mesh_format::raw && !records_ && !broken_ ? &*body_ : nullptr; }

    // Whether nothing more can be written.
    bool failed() const;
    // The rest: the trailer and the counts, unless a write failed; then
    // output_write_failed, out_of_memory (merging), format_limit or done.
    status finish();

    // The triangles in the output as its format reads it: those whose bytes
    // reached it, and in a format whose header counts them, those it counts
    // once finished, else none.
    std::uint64_t triangles() const;
    // Bytes held for merged vertices.
    std::size_t memory() const { return assembler_ ? assembler_->memory() : 0; }

private:
    static void wrote(void* ctx, std::uint64_t triangles) {
        static_cast<format_writer*>(ctx)->body_->wrote(triangles);
    }
    // face() of OBJ, which goes its own way on one thread.
    void own_way_face(const struct face& f, std::string_view layer);
    bool copy(std::FILE* from, const raw_target& to);
    bool finish_header(const mesh_counts& counts);

    const mesh_format format_;
    const bool weld_;
    const face_format& encoder_;
    const raw_target to_;
    // The faces' bytes before the header where it cannot be finished in
    // place, and merged faces of PLY and OFF, which follow every vertex.
    std::FILE* body_spool_ = nullptr;
    std::FILE* face_spool_ = nullptr;
    std::unique_ptr<char[]> copy_buffer_;
    std::optional<counted_writer> body_;
    std::optional<raw_writer> faces_;
    std::optional<record_assembler> assembler_;
    std::optional<raw_writer> records_;
    std::unique_ptr<number_cache> numbers_;
    // Whether face() takes one of the two ways below.
    bool by_own_way_ = false;
    // OBJ without merging: faces given here go straight to the assembler.
    bool direct_obj_ = false;
    // Merged OBJ: the encoder of a face without its group, and the layer
    // of the last face given here, where it holds one.
    const face_format* same_group_ = nullptr;
    std::string layer_;
    bool layer_known_ = false;
    bool broken_ = false;  // a temporary file could not be made
    bool finished_ = false;
    mesh_counts counts_;
};

}  // namespace trifacet::library
