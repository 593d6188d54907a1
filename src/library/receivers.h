// What the faces of a reading become in the library: RAW triangles, or
// triangles in memory with their layers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "face_sink.h"
#include "library/output.h"
#include "trifacet/trifacet.h"

namespace trifacet::library {

// RAW triangles, counted.
class raw_faces final : public face_receiver {
public:
    explicit raw_faces(counted_writer& out) : out_(out) {}
    void take(face& f, std::string_view layer) override;
    void skipped(std::string_view) override {}

private:
    counted_writer& out_;
};

// The layers of faces as indices, in the order first met: by their names as
// they stand, or, folded, as DXF compares them (without case).
class layer_index {
public:
    layer_index(std::vector<std::string>& names, bool folded) : names_(names), folded_(folded) {}
    std::int32_t of(std::string_view layer);

private:
    std::vector<std::string>& names_;
    const bool folded_;
    std::unordered_map<std::string, std::int32_t> index_;
    // The layer of the last face, as given, and its index.
    std::string last_;
    bool known_ = false;
    std::int32_t last_index_ = 0;
};

// Triangles into a mesh.
class mesh_faces final : public face_receiver {
public:
    mesh_faces(mesh& out, bool folded) : out_(out), layers_(out.layer_names, folded) {}
    void take(face& f, std::string_view layer) override;
    void skipped(std::string_view) override {}

private:
    mesh& out_;
    layer_index layers_;
};

}  // namespace trifacet::library
