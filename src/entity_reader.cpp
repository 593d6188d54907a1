// Reading by entities: the state machine over a drawing's pairs, which
// sections, blocks and entities they belong to, and where each entity goes.
#include "entity_reader.h"

#include <algorithm>
#include <array>
#include <string>

#include "entities/blocks.h"
#include "entities/faces.h"
#include "entities/groups.h"
#include "entities/layers.h"
#include "entities/meshes.h"
#include "entities/text.h"

namespace trifacet {

std::string layer_key(std::string_view name) { return entities::utf8_key(name); }

namespace entities {

namespace {

enum class kind { other, face3d, polyline, vertex, seqend, insert, subd, block_start, block_end, section, section_end, eof };

kind kind_of(std::string_view type) {
    type = trim_blanks(type);
    if (type == "3DFACE") return kind::face3d;
    if (type == "VERTEX") return kind::vertex;
    if (type == "POLYLINE") return kind::polyline;
    if (type == "SEQEND") return kind::seqend;
    if (type == "INSERT") return kind::insert;
    if (type == "MESH") return kind::subd;
    if (type == "BLOCK") return kind::block_start;
    if (type == "ENDBLK") return kind::block_end;
    if (type == "SECTION") return kind::section;
    if (type == "ENDSEC") return kind::section_end;
    if (type == "EOF") return kind::eof;
    return kind::other;
}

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

    void start(kind k) {
        type = k;
        layer.assign(1, '0');
        name.clear();
        for (double& v : c) v = 0.0;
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
    machine(const entity_options& options, raw_writer& out)
        : layers_(options.layers, options.layer),
          filtered_(layers_.active() || options.receiver),
          out_(out, options.receiver),
          placer_(blocks_, options.max_placed, layers_, out_) {}

    entity_outcome run(Groups in);

private:
    enum class section { none, entities, blocks, other };
    enum class variable { none, acadver, code_page };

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
    placer placer_;
    bool stopped_ = false;  // by the bound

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

template <class Groups>
void machine<Groups>::model_mesh(const std::string& layer) {
    if (!layers_.selected(layer)) {
        out_.skipped(layer);
        return;
    }
    mesh_.each_face(nullptr, scratch_, [&](point* c, std::size_t n) {
        out_.polygon(c, n, layer);
        return true;
    });
}

template <class Groups>
void machine<Groups>::finish_polyline() {
    if (polyline_open_ && polyline_wanted_) {
        polyline_.finish(mesh_);
        if (block_) {
            block_->items.push_back(block_item{polyline_layer_, std::move(mesh_)});
            mesh_ = mesh{};
        } else {
            model_mesh(polyline_layer_);
        }
    }
    polyline_open_ = false;
}

template <class Groups>
insert_item machine<Groups>::insert_of(const entity& e) const {
    insert_item p;
    p.name = encoding_.key(e.name);
    p.at.at = e.corner(0);
    std::copy(e.scale, e.scale + 3, p.at.scale);
    p.at.rotation = e.rotation;
    p.at.extrusion = e.extrusion;
    p.at.columns = e.flags;  // groups 70 and 71: columns and rows
    p.at.rows = e.g71;
    p.at.column_spacing = e.column_spacing;
    p.at.row_spacing = e.row_spacing;
    return p;
}

template <class Groups>
void machine<Groups>::finish() {
    entity& e = en_;
    if (polyline_open_ && e.type != kind::vertex && e.type != kind::seqend) finish_polyline();
    // Where an entity goes: into the block being defined, or model space.
    const bool in_block = section_ == section::blocks && block_ != nullptr;
    const bool in_model = section_ == section::entities && !e.paper;
    switch (e.type) {
        case kind::section:
            if (section_ == section::none) {
                const std::string_view name = trim_blanks(e.name);
                section_ = name == "ENTITIES" ? section::entities : name == "BLOCKS" ? section::blocks : section::other;
                if (name == "HEADER") {
                    encoding_ = text_encoding::from_header(acadver_, code_page_);
                    layers_.set_encoding(encoding_);
                    out_.set_encoding(encoding_);
                }
            }
            break;
        case kind::section_end:
            // Blocks are read-only from the end of their section on.
            if (section_ == section::blocks) blocks_.seal();
            section_ = section::none;
            block_ = nullptr;
            break;
        case kind::eof:
            break;
        case kind::block_start:
            if (section_ == section::blocks) block_ = &blocks_.define(encoding_.key(e.name), e.corner(0));
            break;
        case kind::block_end:
            block_ = nullptr;
            break;
        case kind::face3d:
            // Without a fourth corner a face is a triangle.
            if (in_block || (in_model && layers_.selected(e.layer))) {
                const point q[4] = {e.corner(0), e.corner(1), e.corner(2), e.fourth ? e.corner(3) : e.corner(2)};
                if (in_block) {
                    block_->items.push_back(block_item{filtered_ ? e.layer : std::string(), face_item{{q[0], q[1], q[2], q[3]}}});
                } else {
                    out_.quad(q, e.layer);
                }
            } else if (in_model) {
                out_.skipped(e.layer);
            }
            break;
        case kind::polyline:
            polyline_open_ = true;
            polyline_.start(e.flags, e.g71, e.g72);
            polyline_wanted_ = (in_block || in_model) && polyline_.type() != polyline_builder::kind::none;
            polyline_layer_ = e.layer;
            break;
        case kind::vertex:
            if (polyline_open_ && polyline_wanted_) polyline_.vertex(e.corner(0), e.flags, {e.g71, e.g72, e.g73, e.g74});
            break;
        case kind::seqend:
            finish_polyline();
            break;
        case kind::subd:
            subd_.finish(mesh_);
            if (in_block) {
                block_->items.push_back(block_item{e.layer, std::move(mesh_)});
                mesh_ = mesh{};
            } else if (in_model) {
                model_mesh(e.layer);
            }
            break;
        case kind::insert:
            if (in_block) {
                block_->items.push_back(block_item{e.layer, insert_of(e)});
            } else if (in_model) {
                blocks_.seal();
                stopped_ = !placer_.place(insert_of(e), e.layer);
            }
            break;
        case kind::other:
            break;
    }
}

// The header's variables that say how its text is encoded.
template <class Groups>
void machine<Groups>::take_header(int code, Groups& in) {
    if (code == 9) {
        const std::string_view name = trim_blanks(in.text());
        variable_ = name == "$ACADVER" ? variable::acadver : name == "$DWGCODEPAGE" ? variable::code_page : variable::none;
    } else if (code == 1 && variable_ == variable::acadver) {
        acadver_.assign(in.text());
    } else if (code == 3 && variable_ == variable::code_page) {
        code_page_.assign(in.text());
    }
}

// Where groups 10 to 33 go in entity::c, as doubles x1, y1, z1, x2, ...;
// -1: no corner.
constexpr auto corner_slots = [] {
    std::array<std::int8_t, 24> slots{};
    for (int code = 10; code < 34; ++code)
        slots[static_cast<std::size_t>(code - 10)] =
            static_cast<std::int8_t>(code % 10 < 4 ? (code % 10) * 3 + code / 10 - 1 : -1);
    return slots;
}();

template <class Groups>
void machine<Groups>::take(Groups& in) {
    entity& e = en_;
    const int code = in.code();
    // The corners first: most groups are.
    if (static_cast<unsigned>(code) - 10u < corner_slots.size() && e.type != kind::subd) {
        const int slot = corner_slots[static_cast<std::size_t>(code - 10)];
        if (slot >= 0) {
            e.c[slot] = in.real();
            e.fourth = e.fourth || slot >= 9;
            return;
        }
    }
    switch (code) {
        case 8:
            // Layers matter only when they are chosen or received.
            if (filtered_) e.layer.assign(in.text());
            break;
        case 2:
            if (e.type == kind::section || e.type == kind::block_start || e.type == kind::insert)
                e.name.assign(in.text());
            break;
        case 1: case 3: case 9:
            if (e.type == kind::section) take_header(code, in);
            break;
        case 10: case 11: case 12: case 13:
        case 20: case 21: case 22: case 23:
        case 30: case 31: case 32: case 33:
            // A MESH's vertices.
            if (code == 10) subd_.x(in.real());
            if (code == 20) subd_.y(in.real());
            if (code == 30) subd_.z(in.real());
            break;
        case 41: case 42: case 43:
            e.scale[code - 41] = in.real();
            break;
        case 44: e.column_spacing = in.real(); break;
        case 45: e.row_spacing = in.real(); break;
        case 50: e.rotation = in.real(); break;
        case 67: e.paper = in.int16() == 1; break;
        case 70: e.flags = in.int16(); break;
        case 71: e.g71 = in.int32(); break;
        case 72: e.g72 = in.int32(); break;
        case 73: e.g73 = in.int32(); break;
        case 74: e.g74 = in.int32(); break;
        case 90: if (e.type == kind::subd) subd_.entry(in.int32()); break;
        case 92: if (e.type == kind::subd) subd_.count_vertices(in.int32()); break;
        case 93: if (e.type == kind::subd) subd_.count_entries(in.int32()); break;
        case 94: if (e.type == kind::subd) subd_.end_faces(); break;
        case 210: e.extrusion.x = in.real(); break;
        case 220: e.extrusion.y = in.real(); break;
        case 230: e.extrusion.z = in.real(); break;
        default: break;
    }
}

template <class Groups>
entity_outcome machine<Groups>::run(Groups in) {
    entity_outcome outcome;
    bool open = false;  // an entity is being read
    for (;;) {
        const group_reader::result r = in.next();
        if (r == group_reader::result::end) {
            // A read that fails cuts the entity being read, and the mesh
            // that it may belong to: they are dropped, as where a bad line
            // breaks them. Where the input ends, the last entity counts
            // when its pairs are whole, and so does a mesh without its
            // SEQEND.
            if (in.failed()) break;
            if (open) finish();
            if (!stopped_) finish_polyline();
            break;
        }
        if (r == group_reader::result::bad_code) {
            // A broken drawing: what was written stays, the entity that the
            // bad code breaks is dropped.
            in.bad(outcome);
            return outcome;
        }
        if (in.code() == 0) {
            if (open) finish();
            if (stopped_) break;
            const kind k = kind_of(in.text());
            if (k == kind::eof) {
                // Whatever follows is no part of the drawing.
                finish_polyline();
                break;
            }
            en_.start(k);
            if (k == kind::subd) subd_.start();
            open = true;
        } else if (open) {
            take(in);
        }
    }
    if (stopped_) outcome.result = entity_outcome::status::bound_reached;
    return outcome;
}

}  // namespace

}  // namespace entities

entity_outcome convert_entities(group_reader& in, const entity_options& options, raw_writer& raw_out_file) {
    switch (in.start()) {
        case group_reader::format::text:
            return entities::machine<entities::text_groups>(options, raw_out_file).run({in});
        case group_reader::format::binary:
            return entities::machine<entities::binary_groups>(options, raw_out_file).run({in});
        case group_reader::format::broken_binary:
            break;
    }
    entity_outcome broken;
    broken.result = entity_outcome::status::broken_binary;
    broken.offset = in.code_offset();
    return broken;
}

}  // namespace trifacet
