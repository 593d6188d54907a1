// The record assembler: records in, the file's bytes out.
#include "output/assembler.h"

#include <charconv>
#include <cstring>
#include <new>

#include "output/encoders.h"
#include "output/records.h"
#include "platform.h"

namespace trifacet {

namespace {

// "f a b c" of OBJ, whose vertices count from 1.
char* put_obj_face(char* p, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    *p++ = 'f';
    *p++ = ' ';
    p = put_index(p, a + 1);
    *p++ = ' ';
    p = put_index(p, b + 1);
    *p++ = ' ';
    p = put_index(p, c + 1);
    *p++ = '\n';
    return p;
}

}  // namespace

// faces may be null except for merged formats other than OBJ, whose faces merged_triangle puts
// there.
record_assembler::record_assembler(mesh_format format, bool weld, raw_writer& body, raw_writer* faces, counter count)
    : format_(format), body_(body), faces_(faces), count_(count),
      // Merged vertices of the text formats write each number here.
      numbers_(weld && format != mesh_format::ply ? new number_cache(number_cache::large{}) : new number_cache) {
    numbers_->clear();
    // look_ahead and merged_triangle use this table without asking for it, so corners records may
    // come only with weld.
    if (weld) table_.emplace();
    // Group names and remembered layers have at most max_group bytes, so assigning them later
    // needs no new memory.
    group_.reserve(records::max_group);
    layer_.reserve(records::max_group);
}

// Walks the records without handling them: group records are stepped over, corners records are
// hashed, and another kind ends the walk. The hashes stay in record order, since merged_triangle
// takes them one by one through next_.
const char* record_assembler::look_ahead(const char* p, const char* end) {
    ahead_ = 0;
    while (p < end && ahead_ < ahead_most) {
        if (*p == records::group) {
            p += records::sized_head + records::size_at(p + 1);
        } else if (*p == records::corners) {
            double c[9];
            // A record may start at any byte, so the doubles are copied out, not read in place.
            std::memcpy(c, p + 1, sizeof c);
            for (int i = 0; i < 3; ++i) {
                const std::uint64_t h = vertex_table::hash(c + 3 * i);
                table_->expect(h);
                hashes_[ahead_][i] = h;
            }
            ++ahead_;
            p += records::corners_size;
        } else {
            break;
        }
    }
    next_ = 0;
    return p;
}

bool record_assembler::take(const char* data, std::size_t n) {
    if (failed_) return false;
    const char* p = data;
    const char* const end = data + n;
    try {
        while (p < end && !failed_) {
            // The merged triangles' slots fetched some triangles ahead, so
            // that their waits for memory overlap.
            const char* const hashed = table_ ? look_ahead(p, end) : p;
            // Handles the records just looked at before more are hashed, which would overwrite
            // hashes_. The body runs once even when look_ahead stops at its first record or there
            // is no table, so the outer loop moves on.
            do {
                switch (*p) {
                    case records::group: p = group(p); break;
                    case records::text_triangle: p = text_triangle(p); break;
                    case records::corners: p = merged_triangle(p); break;
                    default: failed_ = true; break;  // no such record is written
                }
                failed_ = failed_ || body_.failed() || (faces_ && faces_->failed());
            } while (p < hashed && !failed_);
        }
    } catch (const std::bad_alloc&) {
        // Merging needs more memory as distinct vertices are added. What was already written of
        // the record stays, and failed_ makes later calls return false at once.
        out_of_memory_ = failed_ = true;
    }
    return !failed_;
}

const char* record_assembler::group(const char* p) {
    const std::size_t n = records::size_at(p + 1);
    put_group({p + records::sized_head, n});
    // The group may now differ from the one made of layer_, so the next obj_face must make its
    // name again.
    layer_known_ = false;
    return p + records::sized_head + n;
}

void record_assembler::put_group(std::string_view name) {
    const std::size_t n = name.size();
    // A line is written only when the name changes; grouped_ makes the first one come even if its
    // name equals the still empty group_.
    if (!grouped_ || name != group_) {
        char* o = body_.reserve(n + 3);
        *o++ = 'g';
        *o++ = ' ';
        std::memcpy(o, name.data(), n);
        o[n] = '\n';
        body_.commit(o + n + 1);
        group_.assign(name);
        grouped_ = true;
    }
}

void record_assembler::obj_face(const face& f, std::string_view layer, number_cache* numbers) {
    // A layer's group is made once, not for each of its faces.
    if (!layer_known_ || layer != layer_) {
        char name[records::max_group];
        put_group({name, group_name(layer, name)});
        // A layer longer than max_group is not remembered: its name is made again for each face,
        // and put_group still drops the repeats.
        layer_known_ = layer.size() <= records::max_group;
        if (layer_known_) layer_.assign(layer);
    }
    const face_corner_texts text(f, numbers);
    char* o = body_.reserve(2 * (3 * (corner_room + 3) + 3 * 24 + 4) + face_corner_texts::slack);
    for (int t = 0; t < text.triangles; ++t) {
        for (int i = 0; i < 3; ++i) {
            *o++ = 'v';
            *o++ = ' ';
            o = text.put(o, face_corner_texts::corner_of[t][i]);
            *o++ = '\n';
        }
        *o++ = 'f';
        *o++ = ' ';
        o = a_.put(o);
        *o++ = ' ';
        o = b_.put(o);
        *o++ = ' ';
        o = c_.put(o);
        *o++ = '\n';
        // Each triangle has three vertices of its own, so the numbers go up by 3: a first face of
        // two triangles gives "f 1 2 3" and "f 4 5 6".
        a_.add(3);
        b_.add(3);
        c_.add(3);
    }
    body_.commit(o);
    const auto triangles = static_cast<std::uint64_t>(text.triangles);
    counts_.vertices += 3 * triangles;
    counts_.faces += triangles;
    if (count_.wrote) count_.wrote(count_.ctx, triangles);
}

const char* record_assembler::text_triangle(const char* p) {
    const std::size_t n = records::size_at(p + 1);
    // The record holds finished "v" lines; the extra room is for the "f" line, whose numbers are
    // known only here.
    char* o = body_.reserve(n + 3 * 24 + 4);
    std::memcpy(o, p + records::sized_head, n);
    o += n;
    *o++ = 'f';
    *o++ = ' ';
    o = a_.put(o);
    *o++ = ' ';
    o = b_.put(o);
    *o++ = ' ';
    o = c_.put(o);
    *o++ = '\n';
    body_.commit(o);
    a_.add(3);
    b_.add(3);
    c_.add(3);
    counts_.vertices += 3;
    ++counts_.faces;
    if (count_.wrote) count_.wrote(count_.ctx, 1);
    return p + records::sized_head + n;
}

void record_assembler::put_vertex(const double* c) {
    char* o = body_.reserve(corner_room + 4);
    switch (format_) {
        case mesh_format::ply:
            for (int i = 0; i < 3; ++i) {
                std::uint64_t bits;
                std::memcpy(&bits, c + i, 8);
                // Binary PLY gets its doubles in little-endian order on every machine.
                if constexpr (!little_endian) bits = byteswap64(bits);
                std::memcpy(o + 8 * i, &bits, 8);
            }
            o += 24;
            break;
        case mesh_format::obj:
            *o++ = 'v';
            *o++ = ' ';
            o = corner_text(o, c, numbers_.get());
            *o++ = '\n';
            break;
        default:
            o = corner_text(o, c, numbers_.get());
            *o++ = '\n';
            break;
    }
    body_.commit(o);
    ++counts_.vertices;
}

const char* record_assembler::merged_triangle(const char* p) {
    double c[9];
    std::memcpy(c, p + 1, sizeof c);
    std::uint64_t number[3];
    std::uint64_t hash[3];
    if (next_ < ahead_) {
        for (int i = 0; i < 3; ++i) hash[i] = hashes_[next_][i];
        ++next_;
    } else {
        for (int i = 0; i < 3; ++i) hash[i] = vertex_table::hash(c + 3 * i);
    }
    for (int i = 0; i < 3; ++i) {
        bool added = false;
        number[i] = table_->number(c + 3 * i, hash[i], added);
        // A new vertex is written before the next corner is numbered, so that its place in the
        // file matches its number. Corners A B C, then A C D, all distinct, write four vertices,
        // and in OBJ the faces "f 1 2 3" and "f 1 3 4".
        if (added) put_vertex(c + 3 * i);
    }
    if (format_ == mesh_format::obj) {
        // Room for three numbers of up to 20 digits, each with a space before it, and for the "f"
        // and the line's end.
        char* o = body_.reserve(3 * 21 + 4);
        body_.commit(put_obj_face(o, number[0], number[1], number[2]));
    } else {
        put_face(format_, number[0], number[1], number[2], *faces_);
    }
    ++counts_.faces;
    if (count_.wrote) count_.wrote(count_.ctx, 1);
    return p + records::corners_size;
}

}  // namespace trifacet
