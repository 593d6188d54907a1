// A chunk's own scan: its bytes in, face events and output out, as if it
// began outside a face. Single-threaded: one thread scans a chunk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "face.h"
#include "output/face_format.h"
#include "parallel/chunk.h"

namespace trifacet::parallel {

// How a face becomes output, in the chunks and in the stitcher's own scans
// alike, is the format's encoder (output/face_format.h): RAW, or any other.

// Scans the chunk's range: its face events and output, up to a face that
// its room cannot take (full) or that the end of the range cuts short,
// which stays open.
void scan_chunk(chunk& c, std::int16_t layer, const face_format& format);

// Reads the open face again from its start, over the bytes held to the end
// of their last whole line: whole, skipped, or cut short by the end of the
// input (when the bytes reach it), it is an event like the others. True
// when it is no longer open.
bool finish_face(chunk& c, std::uint64_t input_end, std::int16_t layer, const face_format& format);

}  // namespace trifacet::parallel
