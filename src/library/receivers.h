// What the faces of a reading become in the library: RAW triangles, or
// triangles in memory with their layers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "face_sink.h"
#include "library/format_writer.h"
#include "trifacet/trifacet.h"

namespace trifacet::library {

// The faces in the output's format, counted.
class raw_faces final : public face_receiver {
public:
    explicit raw_faces(format_writer& out) : out_(out) {}
    void take(face& f, std::string_view layer, bool first) override;
    void dropped(std::string_view) override {}
    void skipped(std::string_view) override {}
    bool failed() const override { return out_.failed(); }

private:
    format_writer& out_;
};

// The layers of faces as indices, in the order first met: by their names as
// they stand, or, folded, as DXF compares them (without case). Past most
// layers, a new one is -1.
class layer_index {
public:
    layer_index(std::vector<std::string>& names, bool folded, std::size_t most = 0x7fffffff)
        : names_(names), folded_(folded), most_(most) {}
    std::int32_t of(std::string_view layer);

private:
    std::vector<std::string>& names_;
    const bool folded_;
    const std::size_t most_;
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
    void take(face& f, std::string_view layer, bool first) override;
    void dropped(std::string_view) override {}
    void skipped(std::string_view) override {}

private:
    mesh& out_;
    layer_index layers_;
};

// What the faces give, layer by layer; and with a writer, their output
// too.
class summary_faces final : public face_receiver {
public:
    summary_faces(summary& out, bool folded, format_writer* raw)
        : out_(out), layers_(names_, folded, max_summary_layers), raw_(raw) {}
    void take(face& f, std::string_view layer, bool first) override;
    void dropped(std::string_view layer) override;
    void skipped(std::string_view) override {}
    bool failed() const override { return raw_ && raw_->failed(); }
    // The totals, once every face is in.
    void finish();

private:
    layer_summary* layer_of(std::string_view layer);

    summary& out_;
    std::vector<std::string> names_;
    layer_index layers_;
    format_writer* raw_;
};

// Passes the faces on, and keeps the layers they are on, selected or not,
// to tell which of the names asked for matches none of them.
class layer_watch final : public face_receiver {
public:
    explicit layer_watch(face_receiver& to) : to_(to), layers_(names_, true, most) {}
    void take(face& f, std::string_view layer, bool first) override;
    void dropped(std::string_view layer) override;
    void skipped(std::string_view layer) override;
    bool failed() const override { return to_.failed(); }
    // A warning for each name that matches no layer seen; the number given.
    std::uint64_t warn(const std::vector<std::string>& asked, warning_sink to) const;

    // The layers it keeps at most; the rest are counted no more.
    static constexpr std::size_t most = 100000;

private:
    face_receiver& to_;
    std::vector<std::string> names_;
    layer_index layers_;
    bool beyond_ = false;
};

}  // namespace trifacet::library
