// The entity machine: the state machine over a drawing's pairs, and where
// each entity goes.
#include "entities/machine.h"

#include <algorithm>
#include <array>

#include "entities/groups.h"

namespace trifacet::entities {

kind kind_of(std::string_view type) {
    // Faces first, as drawings mostly write them: without blanks.
    if (type == "3DFACE") return kind::face3d;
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

template <class Groups>
machine<Groups>::machine(const entity_options& options, raw_writer& out)
    : layers_(options.layers, options.layer),
      filtered_(layers_.active() || options.receiver),
      out_(out, options.receiver, options.wrote, options.wrote_ctx),
      placer_(blocks_, options.max_placed, layers_, out_) {}

template <class Groups>
machine<Groups>::machine(for_chunks, const machine& from, raw_writer& out)
    : layers_(from.layers_),
      filtered_(from.filtered_),
      out_(out),
      table_(from.table_),
      placer_(*from.table_, from.placer_.max_placed(), layers_, out_),
      encoding_(from.encoding_) {
    out_.set_encoding(encoding_);
    // A chunk's meshes stay small; a larger one is left to the stitcher.
    polyline_.room.set(chunk_mesh_bytes);
    subd_.room.set(chunk_mesh_bytes);
}

template <class Groups>
void machine<Groups>::start_chunk(raw_writer& out, face_receiver* sink, const bool* abort) {
    out_.retarget(out, sink);
    placer_.set_placed(0);
    placer_.abort_when(abort);
    stopped_ = paused_ = false;
    section_ = section::entities;
    block_ = nullptr;
    polyline_open_ = false;
    polyline_.room.reopen();
    subd_.room.reopen();
    // A chunk's meshes are as large as its bytes allow; a thread keeps no
    // more than a little of them from one chunk to the next.
    constexpr std::size_t keep = chunk_mesh_bytes;
    polyline_.let_go_of_memory(keep);
    subd_.let_go_of_memory(keep);
    mesh_.let_go_of_memory(keep);
    let_go(scratch_, keep);
}

template <class Groups>
block_table& machine<Groups>::writable_blocks() {
    if (shared_ && !own_copy_) {
        // The chunks' machines read the shared table to the end.
        own_copy_ = std::make_unique<block_table>(*table_);
        table_ = own_copy_.get();
        placer_.use(*table_);
    }
    return own_copy_ ? *own_copy_ : blocks_;
}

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
                ++sections_;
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
            if (section_ == section::blocks && !table_->sealed()) writable_blocks().seal();
            section_ = section::none;
            block_ = nullptr;
            break;
        case kind::eof:
            break;
        case kind::block_start:
            if (section_ == section::blocks) block_ = &writable_blocks().define(encoding_.key(e.name), e.corner(0));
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
                if (!table_->sealed()) writable_blocks().seal();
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
TRIFACET_ALWAYS_INLINE void machine<Groups>::take(Groups& in) {
    entity& e = en_;
    const int code = in.code();
    // The corners first: most groups are.
    if (static_cast<unsigned>(code) - 10u < corner_slots.size() && e.type != kind::subd) {
        const int slot = corner_slots[static_cast<std::size_t>(code - 10)];
        if (slot >= 0) {
            e.c[slot] = in.real();
            e.fourth = e.fourth || slot >= 9;
            // The corners that follow, where the reader can take them
            // straight through.
            in.more_reals(
                [](int next) {
                    const auto at = static_cast<unsigned>(next) - 10u;
                    return at < corner_slots.size() ? corner_slots[at] : -1;
                },
                [&e](int k, double v) {
                    e.c[k] = v;
                    e.fourth = e.fourth || k >= 9;
                });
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
entity_outcome machine<Groups>::run(Groups in, entity_hook* hook, bool resume) {
    entity_outcome outcome;
    paused_ = false;
    bool open = false;  // an entity is being read
    for (;; resume = false) {
        if (!resume) {
            const group_reader::result r = in.next();
            if (r == group_reader::result::end) {
                // A read that fails cuts the entity being read, and the mesh
                // that it may belong to: they are dropped, as where a bad
                // line breaks them. Where the input ends, the last entity
                // counts when its pairs are whole, and so does a mesh
                // without its SEQEND.
                if (in.failed()) break;
                if (hook && !hook->input_ends()) {
                    paused_ = true;
                    return outcome;
                }
                if (open) finish();
                if (!stopped_) finish_polyline();
                break;
            }
            if (r == group_reader::result::bad_code) {
                // A broken drawing: what was written stays, the entity that
                // the bad code breaks is dropped.
                in.bad(outcome);
                return outcome;
            }
        }
        if (in.code() == 0) {
            const kind k = kind_of(in.text());
            if (!resume) {
                if (open) finish();
                if (stopped_) break;
                if (hook && !hook->at_entity(k, clean())) {
                    paused_ = true;
                    return outcome;
                }
            }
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

template class machine<text_groups>;
template class machine<binary_groups>;

}  // namespace trifacet::entities
