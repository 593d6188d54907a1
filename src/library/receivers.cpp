// RAW triangles, or triangles in memory with their layers.
#include "library/receivers.h"

#include <limits>
#include <new>

#include "entity_reader.h"
#include "library/engines.h"

namespace trifacet::library {

void raw_faces::take(face& f, std::string_view) {
    if (reduce_face(f)) {
        write_face(f, out_.writer());
        out_.wrote(static_cast<std::uint64_t>(f.npnts - 2));
    }
}

std::int32_t layer_index::of(std::string_view layer) {
    // Faces come in runs of one layer.
    if (known_ && layer == last_) return last_index_;
    const std::string_view name = layer_name(layer);
    std::string key = folded_ ? layer_key(name) : std::string(name);
    auto it = index_.find(key);
    if (it == index_.end()) {
        if (names_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) throw std::bad_alloc();
        // Whatever fails here leaves the two as they were.
        std::string spelt(name);
        names_.reserve(names_.size() + 1);
        it = index_.emplace(std::move(key), static_cast<std::int32_t>(names_.size())).first;
        names_.push_back(std::move(spelt));
    }
    last_.assign(layer);
    known_ = true;
    last_index_ = it->second;
    return last_index_;
}

namespace {

// Room for n more, so that adding them cannot fail halfway.
template <class T>
void make_room(std::vector<T>& v, std::size_t n) {
    if (v.capacity() - v.size() < n) v.reserve(v.size() + n > 2 * v.capacity() ? v.size() + n : 2 * v.capacity());
}

}  // namespace

void mesh_faces::take(face& f, std::string_view layer) {
    if (!reduce_face(f)) return;
    const std::int32_t l = layers_.of(layer);
    // A face's triangles go in together or not at all.
    const std::size_t n = f.npnts == 4 ? 2 : 1;
    make_room(out_.triangles, n);
    make_room(out_.layer, n);
    out_.triangles.push_back(triangle{{{f.x1, f.y1, f.z1}, {f.x2, f.y2, f.z2}, {f.x3, f.y3, f.z3}}});
    out_.layer.push_back(l);
    if (n == 2) {
        out_.triangles.push_back(triangle{{{f.x1, f.y1, f.z1}, {f.x3, f.y3, f.z3}, {f.x4, f.y4, f.z4}}});
        out_.layer.push_back(l);
    }
}

}  // namespace trifacet::library
