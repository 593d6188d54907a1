// Reading by entities: sections, blocks, 3DFACEs, meshes and INSERTs.
#include "entity_reader.h"

#include <cmath>
#include <memory>
#include <unordered_map>
#include <variant>

#include "drawing.h"
#include "face.h"
#include "face_sink.h"
#include "numbers.h"

namespace trifacet {

namespace {

bool trimmed_char(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && trimmed_char(s.front())) s.remove_prefix(1);
    while (!s.empty() && trimmed_char(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string layer_key(std::string_view name) {
    std::string key(trim(name));
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

namespace {

struct point {
    double x, y, z;
};

point cross(point a, point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
point unit(point a) {
    const double n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return n > 0 ? point{a.x / n, a.y / n, a.z / n} : a;
}

// p -> l p + t, from block coordinates to those of the drawing.
struct xform {
    double l[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double t[3] = {0, 0, 0};

    point operator()(point p) const {
        return {l[0][0] * p.x + l[0][1] * p.y + l[0][2] * p.z + t[0],
                l[1][0] * p.x + l[1][1] * p.y + l[1][2] * p.z + t[1],
                l[2][0] * p.x + l[2][1] * p.y + l[2][2] * p.z + t[2]};
    }
};

// a after b.
xform operator*(const xform& a, const xform& b) {
    xform r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.l[i][j] = a.l[i][0] * b.l[0][j] + a.l[i][1] * b.l[1][j] + a.l[i][2] * b.l[2][j];
        r.t[i] = a.l[i][0] * b.t[0] + a.l[i][1] * b.t[1] + a.l[i][2] * b.t[2] + a.t[i];
    }
    return r;
}

// What an INSERT says of where its block goes.
struct insert_params {
    std::string name;  // of the block, as a key
    point at{0, 0, 0};
    double scale[3] = {1, 1, 1};
    double rotation = 0;  // degrees, about the extrusion direction
    point extrusion{0, 0, 1};
    int columns = 1, rows = 1;
    double column_spacing = 0, row_spacing = 0;
};

// The grid cell (column, row) of an INSERT of a block with this base point,
// as the DXF reference has it: scaled, rotated, moved to the insertion point
// (plus the cell's offset, rotated too), all in the object coordinate
// system of the extrusion direction, which the arbitrary axis algorithm
// gives.
xform insert_xform(const insert_params& p, point base, int column, int row) {
    const point n = unit(p.extrusion);
    const bool near_z = std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64;
    const point ax = unit(cross(near_z ? point{0, 1, 0} : point{0, 0, 1}, n));
    const point ay = unit(cross(n, ax));
    const double r = p.rotation * (3.14159265358979323846 / 180.0);
    const double c = std::cos(r), s = std::sin(r);
    // In the object coordinate system: rotation and scale, then the point.
    const double lin[3][3] = {{c * p.scale[0], -s * p.scale[1], 0}, {s * p.scale[0], c * p.scale[1], 0}, {0, 0, p.scale[2]}};
    const double dx = column * p.column_spacing, dy = row * p.row_spacing;
    const point at{p.at.x + c * dx - s * dy, p.at.y + s * dx + c * dy, p.at.z};
    const double axes[3][3] = {{ax.x, ay.x, n.x}, {ax.y, ay.y, n.y}, {ax.z, ay.z, n.z}};
    xform m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m.l[i][j] = axes[i][0] * lin[0][j] + axes[i][1] * lin[1][j] + axes[i][2] * lin[2][j];
        m.t[i] = axes[i][0] * at.x + axes[i][1] * at.y + axes[i][2] * at.z -
                 (m.l[i][0] * base.x + m.l[i][1] * base.y + m.l[i][2] * base.z);
    }
    return m;
}

struct vertex {
    point p;
    int flags;
    int index[4];  // of a polyface's face record
};

// A POLYLINE with its VERTEX entities.
struct mesh {
    enum class kind { none, polyface, polygon };
    kind type = kind::none;
    int m = 0, n = 0;
    bool closed_m = false, closed_n = false;
    std::vector<vertex> vertices;
};

struct face_item {
    double c[12];
};

// One entity of a block, with its layer.
struct item {
    std::string layer;
    std::variant<face_item, mesh, insert_params> what;
};

struct block {
    point base{0, 0, 0};
    std::vector<item> items;
    bool placing = false;  // on the way from model space to here
};

enum class kind { other, face3d, polyline, vertex, seqend, insert, block_start, block_end, section, section_end, eof };

kind kind_of(std::string_view type) {
    type = trim(type);
    if (type == "3DFACE") return kind::face3d;
    if (type == "VERTEX") return kind::vertex;
    if (type == "POLYLINE") return kind::polyline;
    if (type == "SEQEND") return kind::seqend;
    if (type == "INSERT") return kind::insert;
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
    double c[12];      // groups 10-13, 20-23, 30-33, as x1, y1, z1, x2, ...
    bool fourth;       // any of groups 13, 23, 33
    bool paper;        // group 67 is 1
    int flags;         // group 70
    int g71, g72, g73, g74;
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

bool is_layer_zero(std::string_view layer) { return trim(layer) == "0"; }

class entity_converter {
public:
    entity_converter(const entity_options& options, raw_writer& out)
        : options_(options), out_(out), filtered_(!options.layers.empty() || options.layer != -1),
          layers_(filtered_ || options.receiver) {}

    entity_outcome run(group_reader& in);

private:
    enum class section { none, entities, blocks, other };

    void take(int code, group_reader& in);
    void finish();
    void finish_mesh();
    void emit(const double* c, std::string_view layer);
    void emit_mesh(const mesh& m, const xform* to, std::string_view layer);
    void place(const insert_params& ins, std::string_view layer, const xform& parent);
    bool selected(std::string_view layer);

    const entity_options& options_;
    raw_writer& out_;
    const bool filtered_;  // layer names select only then
    const bool layers_;    // and are kept only where they select or are received
    entity en_;
    section section_ = section::none;

    std::unordered_map<std::string, block> blocks_;
    block* block_ = nullptr;  // being defined

    // The POLYLINE being read, where it goes, and its layer.
    bool mesh_open_ = false;
    bool mesh_wanted_ = false;
    mesh mesh_;
    std::string mesh_layer_;

    std::uint64_t placed_ = 0;

    std::string last_layer_ = "\n";  // of the last selection, and its result
    bool last_selected_ = false;
};

bool entity_converter::selected(std::string_view layer) {
    if (!filtered_) return true;
    if (layer == last_layer_) return last_selected_;
    last_layer_.assign(layer);
    bool ok = options_.layer == -1 || parse_int16(layer.data(), layer.data() + layer.size()) == options_.layer;
    if (ok && !options_.layers.empty()) {
        const std::string key = layer_key(layer);
        ok = false;
        for (const std::string& name : options_.layers) ok = ok || name == key;
    }
    last_selected_ = ok;
    return ok;
}

void entity_converter::emit(const double* c, std::string_view layer) {
    if (!selected(layer)) {
        if (options_.receiver) options_.receiver->skipped(layer);
        return;
    }
    face f;
    f.x1 = c[0], f.y1 = c[1], f.z1 = c[2];
    f.x2 = c[3], f.y2 = c[4], f.z2 = c[5];
    f.x3 = c[6], f.y3 = c[7], f.z3 = c[8];
    f.x4 = c[9], f.y4 = c[10], f.z4 = c[11];
    f.npnts = 4;
    if (options_.receiver) {
        options_.receiver->take(f, layer);
    } else if (reduce_face(f)) {
        write_face(f, out_);
    }
}

// The faces of a mesh, in block coordinates moved by to (none: as they
// are).
void entity_converter::emit_mesh(const mesh& m, const xform* to, std::string_view layer) {
    double c[12];
    auto put = [&](int k, point p) {
        if (to) p = (*to)(p);
        c[3 * k] = p.x, c[3 * k + 1] = p.y, c[3 * k + 2] = p.z;
    };
    if (m.type == mesh::kind::polyface) {
        // Points first, then faces naming them by 1-based numbers; a
        // negative number marks an invisible edge.
        std::vector<const vertex*> points;
        for (const vertex& v : m.vertices)
            if ((v.flags & 192) == 192) points.push_back(&v);
        for (const vertex& v : m.vertices) {
            if ((v.flags & 192) != 128) continue;
            int k = 0;
            for (; k < 4; ++k) {
                const int i = v.index[k] < 0 ? -v.index[k] : v.index[k];
                if (k == 3 && i == 0) break;  // a face of three
                if (i < 1 || static_cast<std::size_t>(i) > points.size()) break;
                put(k, points[static_cast<std::size_t>(i - 1)]->p);
            }
            if (k < 3 || (k == 3 && v.index[3] != 0)) continue;  // names a point that does not exist
            if (k == 3) c[9] = c[6], c[10] = c[7], c[11] = c[8];
            emit(c, layer);
        }
    } else if (m.type == mesh::kind::polygon && m.m > 0 && m.n > 0) {
        // M rows of N points; each quad (i, j), (i + 1, j), (i + 1, j + 1),
        // (i, j + 1), closed around where the mesh is.
        const std::size_t rows = static_cast<std::size_t>(m.m), cols = static_cast<std::size_t>(m.n);
        const std::size_t row_range = rows - (m.closed_m ? 0 : 1), col_range = cols - (m.closed_n ? 0 : 1);
        // Rows whose points are missing give nothing.
        const std::size_t present = m.vertices.size() / cols;
        for (std::size_t i = 0; i < row_range && i < present; ++i) {
            const std::size_t ni = (i + 1) % rows;
            if (ni >= present) continue;
            for (std::size_t j = 0; j < col_range; ++j) {
                const std::size_t nj = (j + 1) % cols;
                put(0, m.vertices[i * cols + j].p);
                put(1, m.vertices[ni * cols + j].p);
                put(2, m.vertices[ni * cols + nj].p);
                put(3, m.vertices[i * cols + nj].p);
                emit(c, layer);
            }
        }
    }
}

// Places the block of an INSERT, its grid cell by cell, and the INSERTs in
// it to any depth: by a stack of its own, so that deep nesting needs no
// deep recursion. A block on the way to itself is cut off there.
void entity_converter::place(const insert_params& ins, std::string_view layer, const xform& parent) {
    struct frame {
        const insert_params* ins;
        block* target;
        xform parent;
        std::string_view layer;  // what entities on layer 0 take
        int row = 0, column = 0;
        xform m;                 // the current cell's
        std::size_t item = 0;
        bool in_cell = false;
    };
    auto start = [&](std::vector<frame>& stack, const insert_params& p, std::string_view l, const xform& from) {
        const auto it = blocks_.find(p.name);
        if (it == blocks_.end() || it->second.placing) return;
        it->second.placing = true;
        frame fr;
        fr.ins = &p;
        fr.target = &it->second;
        fr.parent = from;
        fr.layer = l;
        stack.push_back(fr);
    };
    std::vector<frame> stack;
    start(stack, ins, layer, parent);
    while (!stack.empty()) {
        frame& f = stack.back();
        if (!f.in_cell) {
            const int rows = f.ins->rows < 1 ? 1 : f.ins->rows, columns = f.ins->columns < 1 ? 1 : f.ins->columns;
            if (f.row >= rows || placed_ >= options_.max_placed) {
                f.target->placing = false;
                stack.pop_back();
                continue;
            }
            f.m = f.parent * insert_xform(*f.ins, f.target->base, f.column, f.row);
            f.item = 0;
            f.in_cell = true;
            if (++f.column >= columns) {
                f.column = 0;
                ++f.row;
            }
        }
        if (f.item >= f.target->items.size() || placed_ >= options_.max_placed) {
            f.in_cell = false;
            continue;
        }
        const item& it = f.target->items[f.item++];
        const std::string_view l = is_layer_zero(it.layer) ? f.layer : std::string_view(it.layer);
        if (const auto* fc = std::get_if<face_item>(&it.what)) {
            double c[12];
            for (int k = 0; k < 4; ++k) {
                const point p = f.m({fc->c[3 * k], fc->c[3 * k + 1], fc->c[3 * k + 2]});
                c[3 * k] = p.x, c[3 * k + 1] = p.y, c[3 * k + 2] = p.z;
            }
            ++placed_;
            emit(c, l);
        } else if (const auto* m = std::get_if<mesh>(&it.what)) {
            placed_ += m->vertices.size();
            emit_mesh(*m, &f.m, l);
        } else {
            const xform from = f.m;  // f moves when the stack grows
            start(stack, std::get<insert_params>(it.what), l, from);
        }
    }
}

void entity_converter::finish_mesh() {
    if (mesh_open_ && mesh_wanted_) {
        if (block_) {
            block_->items.push_back(item{mesh_layer_, std::move(mesh_)});
        } else {
            emit_mesh(mesh_, nullptr, mesh_layer_);
        }
    }
    mesh_open_ = false;
    mesh_ = mesh{};
}

void entity_converter::finish() {
    entity& e = en_;
    if (mesh_open_ && e.type != kind::vertex && e.type != kind::seqend) finish_mesh();
    // Where an entity goes: into the block being defined, or model space.
    const bool in_block = section_ == section::blocks && block_ != nullptr;
    const bool in_model = section_ == section::entities && !e.paper;
    switch (e.type) {
        case kind::section:
            if (section_ == section::none) {
                const std::string_view name = trim(e.name);
                section_ = name == "ENTITIES" ? section::entities : name == "BLOCKS" ? section::blocks : section::other;
            }
            break;
        case kind::section_end:
            section_ = section::none;
            block_ = nullptr;
            break;
        case kind::eof:
            break;
        case kind::block_start:
            if (section_ == section::blocks) {
                // A later definition of a name replaces an earlier one.
                block& b = blocks_[layer_key(e.name)];
                b = block{};
                b.base = {e.c[0], e.c[1], e.c[2]};
                block_ = &b;
            }
            break;
        case kind::block_end:
            block_ = nullptr;
            break;
        case kind::face3d:
            // Without a fourth corner a face is a triangle.
            if (!e.fourth) e.c[9] = e.c[6], e.c[10] = e.c[7], e.c[11] = e.c[8];
            if (in_block) {
                item it{layers_ ? e.layer : std::string(), face_item{}};
                std::copy(e.c, e.c + 12, std::get<face_item>(it.what).c);
                block_->items.push_back(std::move(it));
            } else if (in_model) {
                emit(e.c, e.layer);
            }
            break;
        case kind::polyline:
            mesh_open_ = true;
            mesh_wanted_ = in_block || in_model;
            mesh_.type = (e.flags & 64) ? mesh::kind::polyface : (e.flags & 16) ? mesh::kind::polygon : mesh::kind::none;
            mesh_.m = e.g71;
            mesh_.n = e.g72;
            mesh_.closed_m = (e.flags & 1) != 0;
            mesh_.closed_n = (e.flags & 32) != 0;
            mesh_layer_ = e.layer;
            if (mesh_.type == mesh::kind::none) mesh_wanted_ = false;
            break;
        case kind::vertex:
            if (mesh_open_ && mesh_wanted_)
                mesh_.vertices.push_back(vertex{{e.c[0], e.c[1], e.c[2]}, e.flags, {e.g71, e.g72, e.g73, e.g74}});
            break;
        case kind::seqend:
            finish_mesh();
            break;
        case kind::insert:
            if (in_block || in_model) {
                insert_params p;
                p.name = layer_key(e.name);
                p.at = {e.c[0], e.c[1], e.c[2]};
                std::copy(e.scale, e.scale + 3, p.scale);
                p.rotation = e.rotation;
                p.extrusion = e.extrusion;
                p.columns = e.flags;  // groups 70 and 71: columns and rows
                p.rows = e.g71;
                p.column_spacing = e.column_spacing;
                p.row_spacing = e.row_spacing;
                if (in_block) {
                    block_->items.push_back(item{e.layer, std::move(p)});
                } else {
                    place(p, e.layer, xform{});
                }
            }
            break;
        case kind::other:
            break;
    }
}

void entity_converter::take(int code, group_reader& in) {
    entity& e = en_;
    const char* const v = in.value();
    // The coordinate parsers take the line with its line end.
    auto number = [&] { return coord_line(v, in.value_line_end()); };
    auto integer = [&] { return int{int16(v, in.value_end())}; };
    switch (code) {
        case 8:
            // Layers matter only when they are chosen or received.
            if (layers_) e.layer.assign(in.value_text());
            break;
        case 2:
            if (e.type == kind::section || e.type == kind::block_start || e.type == kind::insert)
                e.name.assign(in.value_text());
            break;
        case 10: case 11: case 12: case 13:
        case 20: case 21: case 22: case 23:
        case 30: case 31: case 32: case 33:
            e.c[(code % 10) * 3 + code / 10 - 1] = number();
            if (code % 10 == 3) e.fourth = true;
            break;
        case 41: case 42: case 43:
            e.scale[code - 41] = number();
            break;
        case 44: e.column_spacing = number(); break;
        case 45: e.row_spacing = number(); break;
        case 50: e.rotation = number(); break;
        case 67: e.paper = integer() == 1; break;
        case 70: e.flags = integer(); break;
        case 71: e.g71 = integer(); break;
        case 72: e.g72 = integer(); break;
        case 73: e.g73 = integer(); break;
        case 74: e.g74 = integer(); break;
        case 210: e.extrusion.x = number(); break;
        case 220: e.extrusion.y = number(); break;
        case 230: e.extrusion.z = number(); break;
        default: break;
    }
}

entity_outcome entity_converter::run(group_reader& in) {
    entity_outcome outcome;
    bool open = false;  // an entity is being read
    for (;;) {
        const group_reader::result r = in.next();
        if (r == group_reader::result::end) {
            // The last entity counts when its pairs are whole, and so does
            // a mesh without its SEQEND.
            if (open) finish();
            finish_mesh();
            break;
        }
        if (r == group_reader::result::bad_code) {
            // A broken drawing: what was written stays, the entity that the
            // bad line breaks is dropped.
            if (in.code_line() == 1 && is_binary_dxf(in.bad_line().data(), in.bad_line().size())) {
                outcome.result = entity_outcome::status::binary;
            } else {
                outcome.result = entity_outcome::status::bad_code;
                outcome.line = in.code_line();
            }
            break;
        }
        if (in.code() == 0) {
            if (open) finish();
            const kind k = kind_of(in.value_text());
            if (k == kind::eof) {
                // Whatever follows is no part of the drawing.
                finish_mesh();
                break;
            }
            en_.start(k);
            open = true;
        } else if (open) {
            take(in.code(), in);
        }
    }
    return outcome;
}

}  // namespace

entity_outcome convert_entities(group_reader& in, const entity_options& options, raw_writer& raw_out_file) {
    entity_converter converter(options, raw_out_file);
    return converter.run(in);
}

}  // namespace trifacet
