// Where the faces that a reading finds go: the loop of the reading by lines
// over any face sink, and what the reading by entities hands its faces to.
// Writing RAW is one such sink.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "face.h"
#include "face_scanner.h"
#include "line_reader.h"

namespace trifacet {

// Every face of a selected layer from where the reader stands, outside a
// face, in one pass, as convert() reads them: each goes to sink.take(f) as
// read (npnts 4, not reduced), or, where Sink::wants_layer, to
// sink.take(f, line) with its layer value line; take() is false once
// nothing more can be written (a write failed), and then nothing more is
// read. Returns how many faces lacked their layer group; each of those
// calls hook too.
template <class Sink>
std::uint64_t convert_lines(line_reader& dxf_in_file, std::int16_t layer, Sink& sink, std::FILE* messages,
                            warning_hook hook = {}) {
    face_scanner scanner(dxf_in_file);
    scanner.on_warning(hook);
    face f{};
    if constexpr (Sink::wants_layer) {
        layer_line line;
        scanner.keep_layer(&line);
        while (dxf_in_file.next()) {
            // The face start test first, inline: most lines start no face.
            if (face_scanner::starts_face(dxf_in_file) && scanner.read_body(layer, f, messages) &&
                !sink.take(f, line))
                break;
        }
    } else {
        while (dxf_in_file.next()) {
            if (face_scanner::starts_face(dxf_in_file) && scanner.read_body(layer, f, messages) && !sink.take(f))
                break;
        }
    }
    return scanner.warnings();
}

// The RAW triangles of the faces: what convert() writes.
struct raw_face_sink {
    static constexpr bool wants_layer = false;
    raw_writer& out;

    bool take(face& f) {
        if (!reduce_face(f)) return true;
        write_face(f, out);
        // Reading on after a failed write would only cost time.
        return !out.failed();
    }
};

// What a reading hands its faces to in place of the RAW writer, each once
// its corner tests are done, with the layer that selects it: take() for one
// that is kept (corners 1 to npnts, 4 or 3, give the triangles 1-2-3 and
// 1-3-4; a polygon of more corners comes as several, first only for the
// first of them), dropped() for one that its corner tests drop, skipped()
// for one of a layer that is not chosen.
class face_receiver {
public:
    virtual void take(face& f, std::string_view layer, bool first) = 0;
    virtual void dropped(std::string_view layer) = 0;
    virtual void skipped(std::string_view layer) = 0;
    // Whether nothing more can be written: a write failed.
    virtual bool failed() const { return false; }

protected:
    ~face_receiver() = default;
};

}  // namespace trifacet
