// RAW triangles, or triangles in memory with their layers.
#include "library/receivers.h"

#include <algorithm>
#include <limits>
#include <new>

#include "entity_reader.h"
#include "face.h"
#include "library/engines.h"

namespace trifacet::library {

// Receives a drawing's faces one at a time with their layers and turns them into encoded output, a
// mesh in memory or totals per layer. The mesh, the summary and the watch rest on layer_index,
// which numbers layers in the order they first appear. The summary can also pass its faces to a
// writer, and it forms its grand total only in finish(). layer_watch notes each layer and hands
// the call on to another receiver, so that warn() can afterwards name the requested layers that
// matched nothing.
void raw_faces::take(face& f, std::string_view layer, bool) {
    out_.face(f, out_.encoder().layers ? layer_name(layer) : std::string_view{});
}

std::int32_t layer_index::of(std::string_view layer) {
    // Faces come in runs of one layer.
    if (known_ && layer == last_) return last_index_;
    const std::string_view name = layer_name(layer);
    std::string key = folded_ ? layer_key(name) : std::string(name);
    auto it = index_.find(key);
    if (it == index_.end()) {
        // Only a new name is refused; those already indexed are still found when the index is
        // full.
        if (names_.size() >= most_) return -1;
        // Whatever fails here leaves the two as they were.
        std::string spelt(name);
        // With the room made first, moving spelt in after the emplace cannot throw, so the index
        // never holds a number without its name.
        names_.reserve(names_.size() + 1);
        it = index_.emplace(std::move(key), static_cast<std::int32_t>(names_.size())).first;
        names_.push_back(std::move(spelt));
    }
    // The layer is kept as it was given, before layer_name() and any folding, so the next face of
    // a run needs just one comparison.
    last_.assign(layer);
    known_ = true;
    last_index_ = it->second;
    return last_index_;
}

namespace {

// Room for n more, so that adding them cannot fail halfway.
template <class T>
void make_room(std::vector<T>& v, std::size_t n) {
    // At least doubling keeps the vector from being moved for every face: with 10 of 10 used and n
    // of 2 it reserves 20. An empty vector without capacity gets exactly n.
    if (v.capacity() - v.size() < n) v.reserve(v.size() + n > 2 * v.capacity() ? v.size() + n : 2 * v.capacity());
}

}  // namespace

void mesh_faces::take(face& f, std::string_view layer, bool) {
    const std::int32_t l = layers_.of(layer);
    if (l < 0) throw std::bad_alloc();  // more layers than indices
    // A face's triangles go in together or not at all.
    const std::size_t n = f.npnts == 4 ? 2 : 1;
    make_room(out_.triangles, n);
    make_room(out_.layer, n);
    out_.triangles.push_back(triangle{{{f.x1, f.y1, f.z1}, {f.x2, f.y2, f.z2}, {f.x3, f.y3, f.z3}}});
    out_.layer.push_back(l);
    if (n == 2) {
        // A quad is cut from its first corner to its third, as 1-2-3 and 1-3-4, so both halves
        // turn the same way. The layer is pushed twice to keep the two vectors in step.
        out_.triangles.push_back(triangle{{{f.x1, f.y1, f.z1}, {f.x3, f.y3, f.z3}, {f.x4, f.y4, f.z4}}});
        out_.layer.push_back(l);
    }
}

namespace {

// A face that its corner tests dropped, or one kept (of a polygon, the
// first piece counts the face).
void add_dropped(layer_summary& l) {
    // A dropped face counts among the faces too, so dropped is a part of faces.
    ++l.faces;
    ++l.dropped;
}

void add(layer_summary& l, const face& f, bool first) {
    // A polygon in three pieces adds one face, but each piece adds its own triangles: one for
    // three corners, two for four.
    if (first) ++l.faces;
    l.triangles += static_cast<std::uint64_t>(f.npnts - 2);
    const double* const corners[4][3] = {
        {&f.x1, &f.y1, &f.z1}, {&f.x2, &f.y2, &f.z2}, {&f.x3, &f.y3, &f.z3}, {&f.x4, &f.y4, &f.z4}};
    for (int k = 0; k < f.npnts; ++k)
        for (int i = 0; i < 3; ++i) {
            l.min[i] = std::min(l.min[i], *corners[k][i]);
            l.max[i] = std::max(l.max[i], *corners[k][i]);
        }
}

void add(layer_summary& to, const layer_summary& l) {
    to.faces += l.faces;
    to.dropped += l.dropped;
    to.triangles += l.triangles;
    for (int i = 0; i < 3; ++i) {
        to.min[i] = std::min(to.min[i], l.min[i]);
        to.max[i] = std::max(to.max[i], l.max[i]);
    }
}

}  // namespace

layer_summary* summary_faces::layer_of(std::string_view layer) {
    const std::int32_t l = layers_.of(layer);
    // Numbers are given without gaps, so one equal to the size belongs to a layer met just now,
    // whose name is the last in names_.
    if (l >= 0 && static_cast<std::size_t>(l) == out_.layers.size()) {
        layer_summary added;
        added.name = names_.back();
        added.number = parse_int16(added.name.data(), added.name.data() + added.name.size());
        out_.layers.push_back(std::move(added));
    }
    // The pointer holds only until the next new layer, whose push_back may move the summaries; the
    // callers use it at once.
    if (l >= 0) return &out_.layers[static_cast<std::size_t>(l)];
    // Layers past the index's limit share one summary, so the total still includes them.
    out_.more = true;
    return &out_.others;
}

void summary_faces::take(face& f, std::string_view layer, bool first) {
    add(*layer_of(layer), f, first);
    if (raw_) raw_->face(f, raw_->encoder().layers ? layer_name(layer) : std::string_view{});
}

void summary_faces::dropped(std::string_view layer) { add_dropped(*layer_of(layer)); }

void summary_faces::finish() {
    // Starting from an empty total keeps a second call from counting the layers twice.
    out_.total = layer_summary{};
    for (const layer_summary& l : out_.layers) add(out_.total, l);
    add(out_.total, out_.others);
}

void layer_watch::take(face& f, std::string_view layer, bool first) {
    // A layer the index has no room for cannot be listed by name; beyond_ makes the warning's
    // count say "more than".
    if (layers_.of(layer) < 0) beyond_ = true;
    to_.take(f, layer, first);
}

void layer_watch::dropped(std::string_view layer) {
    if (layers_.of(layer) < 0) beyond_ = true;
    to_.dropped(layer);
}

void layer_watch::skipped(std::string_view layer) {
    if (layers_.of(layer) < 0) beyond_ = true;
    to_.skipped(layer);
}

std::uint64_t layer_watch::warn(const std::vector<std::string>& asked, warning_sink to) const {
    // The drawing's layers, as they compare.
    std::vector<std::string> keys;
    keys.reserve(names_.size());
    for (const std::string& name : names_) keys.push_back(layer_key(name));
    std::sort(keys.begin(), keys.end());
    std::uint64_t given = 0;
    std::vector<std::string> said;
    for (const std::string& name : asked) {
        const std::string key = layer_key(name);
        if (std::binary_search(keys.begin(), keys.end(), key)) continue;
        // Once for each name, however often it was asked for.
        if (std::find(said.begin(), said.end(), key) != said.end()) continue;
        said.push_back(key);
        std::string text = "layer \"" + std::string(layer_name(name)) + "\" matches no layer of the drawing";
        if (names_.empty()) {
            text += ", which has no faces";
        } else {
            text += "; its layers: ";
            constexpr std::size_t shown = 20;
            for (std::size_t i = 0; i < names_.size() && i < shown; ++i) text += (i ? ", " : "") + names_[i];
            if (names_.size() > shown || beyond_) {
                text += " (and " + std::string(beyond_ ? "more than " : "");
                // With 25 names, 20 are listed and the text ends in "(and 5 more)", or "(and more
                // than 5 more)" when beyond_ is set.
                text += std::to_string(names_.size() - std::min(names_.size(), shown)) + " more)";
            }
        }
        // Counted even without a callback, so the result is the number of different names that
        // matched nothing.
        ++given;
        if (to.fn) to.fn(to.ctx, warning::layer_unmatched, text);
    }
    return given;
}

}  // namespace trifacet::library
