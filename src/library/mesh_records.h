// read() on threads: the chunks write each face's triangles as records,
// which the calling thread copies into the mesh in input order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/page_ahead.h"
#include "library/receivers.h"
#include "output/face_format.h"
#include "trifacet/trifacet.h"

namespace trifacet::library {

// A face of the reading by lines as its layer name and its triangles.
extern const face_format mesh_records;

// The records in order, into a mesh: the sink of the raw_writer that the
// driver writes to. Records may be cut anywhere between two calls.
class mesh_fill {
public:
    // ahead, where not null, makes the pages of out.triangles present
    // before they are filled.
    mesh_fill(mesh& out, page_ahead* ahead) : out_(out), layers_(out.layer_names, false), ahead_(ahead) {}

    // As raw_writer::sink_fn, with ctx this: false once memory ran out
    // (out_of_memory() then); what is in the mesh then is whole faces.
    static bool sink(void* ctx, const char* data, std::size_t n);
    bool out_of_memory() const { return out_of_memory_; }

    // The longest record: its head, a layer name and two triangles.
    static constexpr std::size_t most = 2 + 255 + 2 * sizeof(triangle);

private:
    bool read(const char* data, std::size_t n);
    // The record at p, of which n bytes are in hand: its size, or 0 when it
    // is not whole yet.
    std::size_t record(const char* p, std::size_t n);

    mesh& out_;
    layer_index layers_;
    page_ahead* ahead_;
    char partial_[most];
    std::size_t held_ = 0;
    bool out_of_memory_ = false;
};

}  // namespace trifacet::library
