// Reading a drawing by whole entities: the faces and meshes of model space,
// and the blocks that its INSERTs place, with layers chosen by name.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "group_reader.h"
#include "raw_writer.h"

namespace trifacet {

class face_receiver;  // face_sink.h

struct entity_options {
    // The layers to convert, by name (compared as DXF compares them:
    // without case, after trimming blanks and CR); none: every layer.
    std::vector<std::string> layers;
    // And the number that their names begin with, as the line scanner reads
    // it; -1: any.
    std::int16_t layer = -1;
    // Faces that INSERTs may place at most; the rest are left out. (A small
    // drawing can ask for billions.)
    std::uint64_t max_placed = std::numeric_limits<std::uint64_t>::max();
    // Where the faces go instead of the RAW writer, with their layers;
    // null: to the writer.
    face_receiver* receiver = nullptr;
};

struct entity_outcome {
    enum class status { done, bad_code, binary };
    status result = status::done;
    std::uint64_t line = 0;  // of a bad group code
};

// Converts every face of the drawing that in reads, from its first line to
// 0/EOF or its end, in one pass: 3DFACEs, POLYLINE polyface and polygon
// meshes, and what INSERTs of model space place.
entity_outcome convert_entities(group_reader& in, const entity_options& options, raw_writer& raw_out_file);

// Layer names as they compare: trimmed of blanks and CR, upper case.
std::string layer_key(std::string_view name);

}  // namespace trifacet
