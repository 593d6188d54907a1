// Reading a drawing by whole entities: the faces and meshes of model space,
// and the blocks that its INSERTs place, with layers chosen by name; from
// text or binary drawings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "group_reader.h"
#include "raw_writer.h"

namespace trifacet {

class face_receiver;  // face_sink.h

struct entity_options {
    // The layers to convert, by name in UTF-8 (compared with the drawing's
    // names decoded, after trimming blanks, tabs and CRs and Unicode simple
    // case folding); none: every layer.
    std::vector<std::string> layers;
    // And the number that their names begin with, as the line scanner reads
    // it; -1: any.
    std::int16_t layer = -1;
    // Faces that INSERTs may place in all (a small drawing can ask for
    // billions); 0: no bound. The conversion stops where one more would be
    // placed.
    std::uint64_t max_placed = 100'000'000;
    // Where the faces go instead of the RAW writer, with their layers;
    // null: to the writer.
    face_receiver* receiver = nullptr;
    // Without a receiver: told the triangles of each face written to the
    // writer, as they are written (null: none told).
    void (*wrote)(void* ctx, std::uint64_t triangles) = nullptr;
    void* wrote_ctx = nullptr;
};

struct entity_outcome {
    enum class status {
        done,           // to the end of the drawing
        bad_code,       // a code line that is no integer, at line
        broken_binary,  // a binary drawing's code outside every range, or a broken sentinel, at offset
        bound_reached,  // INSERTs would place more than max_placed faces
    };
    status result = status::done;
    std::uint64_t line = 0;    // of a bad group code (the first line is 1)
    std::uint64_t offset = 0;  // of a bad binary group code, in bytes from the start
};

// Converts every face of the drawing that in reads, from its start to 0/EOF
// or its end, in one pass: 3DFACEs, POLYLINE polyface and polygon meshes,
// MESH entities, and what INSERTs of model space place. A byte order mark
// at the start is skipped; a binary drawing is told by its sentinel.
entity_outcome convert_entities(group_reader& in, const entity_options& options, raw_writer& raw_out_file);
// The same where in.start() has told the form already.
entity_outcome convert_entities(group_reader& in, group_reader::format form, const entity_options& options,
                                raw_writer& raw_out_file);

// The key by which a layer name given in UTF-8 compares.
std::string layer_key(std::string_view name);

}  // namespace trifacet
