// How a face becomes output, the same in every reading and on every thread:
// each format's encoder appends a face's bytes to a writer and keeps no
// state, so chunks are encoded apart and give the bytes of one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "face.h"
#include "output/number_cache.h"
#include "raw_writer.h"

namespace trifacet {

enum class mesh_format : std::uint8_t { raw, stl, stl_ascii, obj, ply, ply_ascii, off };

struct face_format {
    // Appends the bytes of the face's triangles (npnts 4: corners 1-2-3 and
    // 1-3-4; 3: 1-2-3), at most `most` of them. layer is the face's layer
    // name (layer_text of its value), read only where `layers` is set;
    // numbers, where not null, the caller's cache of number texts, which
    // changes no byte.
    void (*put)(const face& f, std::string_view layer, raw_writer& out, number_cache* numbers);
    std::size_t most;
    bool layers;
    // The room for a chunk's output, in eighths of the chunk's input: more
    // than the usual drawing takes, so that threads rarely hand a chunk's
    // rest to the stitching thread.
    std::size_t room_eighths;
    // Whether the bytes are records that a record_assembler turns into the
    // file's (OBJ's face numbers, and merged vertices), rather than the
    // file's own.
    bool records;
    // Where not null, appends that a whole face gave no triangle (its
    // corner tests dropped it): for a receiver that counts faces read.
    void (*drop)(std::string_view layer, raw_writer& out);
};

inline void put_raw(const face& f, std::string_view, raw_writer& out, number_cache*) { write_face(f, out); }
inline constexpr face_format raw_format{put_raw, raw_writer::max_reserve, false, 7, false, nullptr};

// The encoder of a format; weld: the vertices merged (OBJ, PLY and OFF).
const face_format& encoder_of(mesh_format format, bool weld);

// A layer's name from its value as read: up to a NUL, which ends it as it
// ends a number, without the blanks, tabs, CR and LF around it.
inline std::string_view layer_text(std::string_view value) {
    value = value.substr(0, value.find('\0'));
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    return value;
}

}  // namespace trifacet
