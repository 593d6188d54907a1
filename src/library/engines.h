// The one place that calls the conversion engines: the reading by lines on
// one thread or on several, and the reading by entities. What they report
// comes back in one form.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "entity_reader.h"
#include "face_scanner.h"
#include "face_sink.h"
#include "library/format_writer.h"
#include "trifacet/trifacet.h"

namespace trifacet::library {

// Where an engine reads: an open stream, in order or, when it is a regular
// file of a known size, at offsets; or bytes in memory.
struct engine_input {
    std::FILE* file = nullptr;
    bool regular = false;
    std::uint64_t size = 0;  // of a regular file, or of the bytes
    const char* data = nullptr;
};

struct engine_outcome {
    bool read_failed = false;
    status input = status::done;  // what the reading by entities met
    std::uint64_t where = 0;
};

// The output of the reading by lines in its format, on threads where they
// pay and start, else on one. Each warning calls hook.
engine_outcome lines_to_output(const engine_input& in, std::int16_t layer, unsigned threads, std::size_t chunk,
                               format_writer& out, warning_hook hook);

// The faces of the reading by lines, on threads where they pay and start,
// else on one, each with its layer value line as read (layer_name() gives
// the name), in input order.
engine_outcome lines_to_faces(const engine_input& in, std::int16_t layer, face_receiver& faces, warning_hook hook,
                              unsigned threads = 1, std::size_t chunk = 0);

// The triangles of the reading by lines into a mesh, on threads where they
// pay and start, else on one.
engine_outcome lines_to_mesh(const engine_input& in, std::int16_t layer, mesh& out, warning_hook hook,
                             unsigned threads, std::size_t chunk);

// The faces of the reading by entities, of a text drawing on threads where
// they pay and start, else on one. With raw, faces is the RAW receiver of
// raw, and the threads write the RAW bytes themselves, as one thread does
// where the format is RAW.
engine_outcome entities_to_faces(const engine_input& in, const entity_options& options, face_receiver& faces,
                                 unsigned threads = 1, std::size_t chunk = 0, format_writer* raw = nullptr);

// A layer's name, from its value line or as the reading by entities gives
// it: up to a NUL, which ends it as it ends a number, without the blanks,
// tabs, CR and LF around it.
std::string_view layer_name(std::string_view line);

}  // namespace trifacet::library
