// The record assembler: the records of OBJ and of merged vertices, in the
// order of the faces, turned into the file's bytes: the group lines that
// change, the vertex numbers of OBJ's faces, each distinct vertex once.
// Sequential: one assembler sees every record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "output/face_format.h"
#include "output/file_parts.h"
#include "output/vertex_table.h"
#include "raw_writer.h"

namespace trifacet {

class record_assembler {
public:
    // Told of each triangle whose bytes were just put into the body.
    struct counter {
        void (*wrote)(void* ctx, std::uint64_t triangles) = nullptr;
        void* ctx = nullptr;
    };

    // body: the file's bytes in order; faces: where merged PLY and OFF put
    // their faces, which follow every vertex. Allocates all it needs but
    // the merged vertices here.
    record_assembler(mesh_format format, bool weld, raw_writer& body, raw_writer* faces, counter count);

    // Takes whole records; false once a write failed or memory ran out,
    // after which it takes nothing more.
    bool take(const char* data, std::size_t n);
    // take() as a raw_writer's sink.
    static bool sink(void* ctx, const char* data, std::size_t n) {
        return static_cast<record_assembler*>(ctx)->take(data, n);
    }

    // A face of OBJ without merging, from its corners: the bytes that its
    // records would give, without making them (one thread's way).
    void obj_face(const face& f, std::string_view layer, number_cache* numbers);

    bool out_of_memory() const { return out_of_memory_; }
    // The vertices and faces written so far.
    mesh_counts counts() const { return counts_; }
    // The memory of the merged vertices.
    std::size_t memory() const { return table_ ? table_->memory() : 0; }

private:
    // Hashes the merged triangles from p on, up to ahead_most of them, and
    // fetches their slots; returns the end of the records it read.
    const char* look_ahead(const char* p, const char* end);
    const char* group(const char* p);
    void put_group(std::string_view name);
    const char* text_triangle(const char* p);
    const char* merged_triangle(const char* p);
    void put_vertex(const double* c);

    const mesh_format format_;
    raw_writer& body_;
    raw_writer* const faces_;
    const counter count_;
    std::optional<vertex_table> table_;
    // The hashes of the merged triangles ahead: ahead_ of them, the next
    // one to take at next_.
    static constexpr std::size_t ahead_most = 16;
    std::uint64_t hashes_[ahead_most][3];
    std::size_t ahead_ = 0;
    std::size_t next_ = 0;
    std::unique_ptr<number_cache> numbers_;
    // OBJ's next face without merging: vertices a, b, c counted from 1.
    decimal_counter a_{1}, b_{2}, c_{3};
    std::string group_;
    bool grouped_ = false;
    // The layer that obj_face() last made group_ of, where it holds one.
    std::string layer_;
    bool layer_known_ = false;
    mesh_counts counts_;
    bool failed_ = false;
    bool out_of_memory_ = false;
};

}  // namespace trifacet
