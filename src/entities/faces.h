// The faces that the reading by entities gives: the exact corner rule, and
// the one place that hands their triangles to the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "entities/geometry.h"
#include "entities/text.h"
#include "raw_writer.h"

namespace trifacet {
class face_receiver;
struct face;
}

namespace trifacet::entities {

// Whether two corners are the same: exact equality of the doubles, so -0.0
// equals 0.0 and a NaN equals nothing.
inline bool same_corner(const point& a, const point& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Drops every corner of c[0, n) exactly equal to an earlier one, keeping the
// order of the rest; returns how many are left at the front of c.
std::size_t distinct_corners(point* c, std::size_t n);

// Writes faces as triangles: a polygon's corners after the exact corner
// rule, as a fan from its first corner (four give 1-2-3 and 1-3-4, three
// give one triangle, fewer none). Every triangle of the reading goes
// through here, with the exact doubles and the layer of its face (empty
// where layers are not read): to the RAW writer, or to a receiver.
class face_out {
public:
    // wrote: told the triangles written to out, if not null.
    explicit face_out(raw_writer& out, face_receiver* receiver = nullptr,
                      void (*wrote)(void*, std::uint64_t) = nullptr, void* wrote_ctx = nullptr)
        : out_(&out), receiver_(receiver), wrote_(wrote), wrote_ctx_(wrote_ctx) {}
    // Writes to out, or hands the faces to receiver, from now on.
    void retarget(raw_writer& out, face_receiver* receiver) {
        out_ = &out;
        receiver_ = receiver;
    }

    // A 3DFACE or any face of up to four corners.
    void quad(const point (&c)[4], std::string_view layer);
    // A polygon of any number of corners; c may be reordered.
    void polygon(point* c, std::size_t n, std::string_view layer);
    // A face of a layer that is not chosen.
    void skipped(std::string_view layer);
    // How the drawing's names are encoded: a receiver gets them in UTF-8.
    void set_encoding(const text_encoding& encoding) {
        encoding_ = encoding;
        known_ = false;
    }

private:
    std::string_view decoded(std::string_view layer);
    void triangles(const point* c, std::size_t n, std::string_view layer);
    void emit(const face& f, std::string_view layer, bool first);

    raw_writer* out_;
    face_receiver* receiver_;
    void (*wrote_)(void*, std::uint64_t);
    void* wrote_ctx_;
    text_encoding encoding_;
    bool known_ = false;
    std::string last_layer_, last_text_;  // the last layer, and its UTF-8
};

}  // namespace trifacet::entities
