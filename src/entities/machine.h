// The entity machine of the reading by entities: which sections, blocks and
// entities a drawing's pairs belong to, and where each entity goes. It can
// pause at an entity start and go on from there, with another reader too,
// so that chunks of the ENTITIES section are read by machines of their own.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entities/blocks.h"
#include "entities/faces.h"
#include "entities/layers.h"
#include "entities/meshes.h"
#include "entities/text.h"
#include "entity_reader.h"
#include "raw_writer.h"

namespace trifacet::entities {

enum class kind { other, face3d, polyline, vertex, seqend, insert, subd, block_start, block_end, section, section_end, eof };

// The kind of entity that a type name (the value of its group 0) gives.
kind kind_of(std::string_view type);

// What a run asks at each entity start and at the end of what it reads.
class entity_hook {
public:
    // At the pair 0 of an entity of this kind, once every entity before it
    // is done; clean: the machine is in the ENTITIES section with nothing
    // open (no block, no POLYLINE, not stopped), so that a machine that
    // starts there goes on the same. False pauses the run there.
    virtual bool at_entity(kind type, bool clean) = 0;
    // At the end of what the reader gives: whether that is the end of the
    // input. False pauses the run there, the entity being read left open.
    virtual bool input_ends() { return true; }

protected:
    ~entity_hook() = default;
};

// The groups of one entity that matter here.
struct entity {
    kind type = kind::other;
    std::string layer;
    std::string name;
    double c[12];  // groups 10-13, 20-23, 30-33, as x1, y1, z1, x2, ...
    bool fourth;   // any of groups 13, 23, 33

    point corner(int k) const { return {c[3 * k], c[3 * k + 1], c[3 * k + 2]}; }
    bool paper;    // group 67 is 1
    int flags;     // group 70
    std::int32_t g71, g72, g73, g74;
    double scale[3], column_spacing, row_spacing, rotation;
    point extrusion;

    // Inline: every entity starts here.
    void start(kind k) {
        type = k;
        layer.assign(1, '0');
        name.clear();
        std::memset(c, 0, sizeof c);  // +0.0 each
        fourth = paper = false;
        flags = g71 = g72 = g73 = g74 = 0;
        scale[0] = scale[1] = scale[2] = 1.0;
        column_spacing = row_spacing = rotation = 0.0;
        extrusion = {0, 0, 1};
    }
};

template <class Groups>
class machine {
public:
    // A whole drawing's, from its start; faces go to out or options.receiver.
    machine(const entity_options& options, raw_writer& out);
    // A machine for chunks of the ENTITIES section of the drawing that from
    // reads (which must outlive it): its layers, encoding and blocks, which
    // from must not change while this reads them.
    struct for_chunks {};
    machine(for_chunks, const machine& from, raw_writer& out);
    machine(const machine&) = delete;
    machine& operator=(const machine&) = delete;

    // Reads pairs from in to 0/EOF or the end, or until hook pauses the run
    // (then paused() is true; an entity start is paused before it). resume:
    // in holds the pair 0 of the entity that a run paused before, to begin
    // with.
    entity_outcome run(Groups in, entity_hook* hook = nullptr, bool resume = false);
    bool paused() const { return paused_; }

    // A chunk's machine: in the ENTITIES section with nothing open, none
    // placed, writing to out or handing its faces to sink; placing stops
    // (as at the bound) once *abort is true.
    void start_chunk(raw_writer& out, face_receiver* sink, const bool* abort);
    // Faces go to out or sink from now on.
    void retarget(raw_writer& out, face_receiver* sink) { out_.retarget(out, sink); }

    // A chunk's machine holds at most this much of a mesh; past it, the
    // mesh is cut short and over() is true until the next chunk.
    static constexpr std::size_t chunk_mesh_bytes = std::size_t{64} << 10;
    bool over() const { return polyline_.room.over() || subd_.room.over(); }

    // Faces placed by the INSERTs read so far.
    std::uint64_t placed() const { return placer_.placed(); }
    void add_placed(std::uint64_t n) { placer_.set_placed(placer_.placed() + n); }
    // Sections begun so far.
    std::uint64_t sections() const { return sections_; }
    // From now on blocks are read by chunks' machines too: the first change
    // to them is made to a copy of its own.
    void share_blocks() { shared_ = true; }

private:
    enum class section { none, entities, blocks, other };
    enum class variable { none, acadver, code_page };

    bool clean() const {
        return section_ == section::entities && block_ == nullptr && !polyline_open_ && !stopped_;
    }
    block_table& writable_blocks();
    void take(Groups& in);
    void take_header(int code, Groups& in);
    void finish();
    void finish_polyline();
    void model_mesh(const std::string& layer);
    insert_item insert_of(const entity& e) const;

    layer_filter layers_;
    const bool filtered_;  // layer names matter only then, or when received
    face_out out_;
    block_table blocks_;
    const block_table* table_ = &blocks_;  // what is placed from
    std::unique_ptr<block_table> own_copy_;
    bool shared_ = false;
    placer placer_;
    bool stopped_ = false;  // by the bound
    bool paused_ = false;
    std::uint64_t sections_ = 0;

    entity en_;
    section section_ = section::none;
    block* block_ = nullptr;  // being defined

    // The header's text encoding.
    variable variable_ = variable::none;
    std::string acadver_, code_page_;
    text_encoding encoding_;

    // The POLYLINE being read, where it goes, and its layer.
    bool polyline_open_ = false;
    bool polyline_wanted_ = false;
    polyline_builder polyline_;
    std::string polyline_layer_;
    subd_builder subd_;
    mesh mesh_;
    std::vector<point> scratch_;
};

}  // namespace trifacet::entities
