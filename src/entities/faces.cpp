// The exact corner rule, and fans of triangles to the RAW writer.
#include "entities/faces.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "face.h"
#include "face_sink.h"

namespace trifacet::entities {

namespace {

// A corner as a hash key: the bits of its doubles, with -0.0 as 0.0.
struct corner_bits {
    std::uint64_t x, y, z;
    bool operator==(const corner_bits&) const = default;
};

std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v); }

struct corner_hash {
    std::size_t operator()(const corner_bits& k) const {
        std::uint64_t h = k.x * 0x9E3779B97F4A7C15u;
        h = (h ^ (h >> 29) ^ k.y) * 0xBF58476D1CE4E5B9u;
        h = (h ^ (h >> 31) ^ k.z) * 0x94D049BB133111EBu;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

bool has_nan(const point& p) { return p.x != p.x || p.y != p.y || p.z != p.z; }

face face_of(const point& a, const point& b, const point& c, const point& d, std::int16_t npnts) {
    face f;
    f.x1 = a.x, f.y1 = a.y, f.z1 = a.z;
    f.x2 = b.x, f.y2 = b.y, f.z2 = b.z;
    f.x3 = c.x, f.y3 = c.y, f.z3 = c.z;
    f.x4 = d.x, f.y4 = d.y, f.z4 = d.z;
    f.npnts = npnts;
    return f;
}

}  // namespace

std::size_t distinct_corners(point* c, std::size_t n) {
    std::size_t kept = 0;
    if (n <= 16) {
        for (std::size_t i = 0; i < n; ++i) {
            bool repeat = false;
            for (std::size_t j = 0; j < kept && !repeat; ++j) repeat = same_corner(c[i], c[j]);
            if (!repeat) c[kept++] = c[i];
        }
        return kept;
    }
    // Many corners: by their bits, in linear time. A corner holding a NaN
    // equals no other and is always kept.
    std::unordered_set<corner_bits, corner_hash> seen;
    seen.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!has_nan(c[i]) && !seen.insert({bits_of(c[i].x), bits_of(c[i].y), bits_of(c[i].z)}).second) continue;
        c[kept++] = c[i];
    }
    return kept;
}

std::string_view face_out::decoded(std::string_view layer) {
    if (!known_ || layer != last_layer_) {
        last_text_ = encoding_.text(layer);
        last_layer_.assign(layer);
        known_ = true;
    }
    return last_text_;
}

// Inline in its callers here: every face passes.
TRIFACET_ALWAYS_INLINE void face_out::emit(const face& f, std::string_view layer, bool first) {
    if (receiver_) {
        face kept = f;
        receiver_->take(kept, decoded(layer), first);
    } else {
        write_face(f, *out_);
        if (wrote_) wrote_(wrote_ctx_, static_cast<std::uint64_t>(f.npnts - 2));
    }
}

void face_out::skipped(std::string_view layer) {
    if (receiver_) receiver_->skipped(decoded(layer));
}

void face_out::quad(const point (&c)[4], std::string_view layer) {
    // The usual faces first: four distinct corners, or a triangle whose
    // fourth corner repeats its third.
    const bool d12 = !same_corner(c[0], c[1]), d13 = !same_corner(c[0], c[2]), d23 = !same_corner(c[1], c[2]);
    if (d12 && d13 && d23) {
        const bool d4 = !same_corner(c[3], c[0]) && !same_corner(c[3], c[1]) && !same_corner(c[3], c[2]);
        emit(face_of(c[0], c[1], c[2], c[3], d4 ? 4 : 3), layer, true);
        return;
    }
    point k[4] = {c[0], c[1], c[2], c[3]};
    triangles(k, distinct_corners(k, 4), layer);
}

void face_out::polygon(point* c, std::size_t n, std::string_view layer) {
    triangles(c, distinct_corners(c, n), layer);
}

// The fan of c[0, n): pairs of triangles 1-i-(i+1), 1-(i+1)-(i+2) as faces
// of four corners, whose diagonal the writer copies, and one of three at
// the end.
void face_out::triangles(const point* c, std::size_t n, std::string_view layer) {
    if (n < 3) {
        if (receiver_) receiver_->dropped(decoded(layer));
        return;
    }
    std::size_t i = 1;
    for (; i + 2 < n; i += 2) emit(face_of(c[0], c[i], c[i + 1], c[i + 2], 4), layer, i == 1);
    if (i + 1 < n) emit(face_of(c[0], c[i], c[i + 1], c[i + 1], 3), layer, i == 1);
}

}  // namespace trifacet::entities
