// The faces of the reading by entities on threads: formatted, or records of
// faces and layers, and the reader of those records.
#include "parallel/entity_output.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "parallel/ordered_writer.h"

namespace trifacet::parallel {

namespace {

// Records, in the memory of one process only: a tag, then
//   'L': the length (4 bytes) and the bytes of the layer of what follows,
//   'T': a face taken: first (1 byte), npnts (1 byte), its twelve doubles,
//   'D', 'S': a face dropped by its corner tests, or skipped by its layer.
constexpr std::size_t face_record = 3 + 12 * sizeof(double);
constexpr std::size_t layer_head = 1 + sizeof(std::uint32_t);

void put_bytes(raw_writer& out, const void* data, std::size_t n) {
    char* const at = out.reserve(n);
    std::memcpy(at, data, n);
    out.commit(at + n);
}

// Stateless, as every format is: each face names its layer. A layer value
// of the reading by lines is shorter than a line.
void put_layer(std::string_view name, raw_writer& out) {
    char head[layer_head];
    head[0] = 'L';
    const auto len = static_cast<std::uint32_t>(name.size());
    std::memcpy(head + 1, &len, sizeof len);
    put_bytes(out, head, sizeof head);
    put_bytes(out, name.data(), name.size());
}

void put_line_face(const face& f, std::string_view layer, raw_writer& out, number_cache*) {
    put_layer(layer, out);
    char r[face_record];
    r[0] = 'T';
    r[1] = 1;
    r[2] = static_cast<char>(f.npnts);
    const double c[12] = {f.x1, f.y1, f.z1, f.x2, f.y2, f.z2, f.x3, f.y3, f.z3, f.x4, f.y4, f.z4};
    std::memcpy(r + 3, c, sizeof c);
    put_bytes(out, r, sizeof r);
}

void put_line_drop(std::string_view layer, raw_writer& out) {
    put_layer(layer, out);
    put_bytes(out, "D", 1);
}

constexpr std::size_t line_record_most = layer_head + line_reader::max_line + face_record;
static_assert(line_record_most <= raw_writer::max_reserve);

}  // namespace

const face_format line_records{put_line_face, line_record_most, true, 8, false, put_line_drop};

bool entity_sink::fits(std::size_t n) {
    if (full_) return false;
    if (room_ != 0 && room_ - out_->size() < n) {
        full_ = true;
        return false;
    }
    return true;
}

void entity_sink::put(const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const std::size_t k = std::min(n, raw_writer::max_reserve);
        char* const at = out_->reserve(k);
        std::memcpy(at, p, k);
        out_->commit(at + k);
        p += k;
        n -= k;
    }
}

bool entity_sink::layer(std::string_view name, std::size_t more) {
    const bool same = known_ && name == last_;
    if (!fits((same ? 0 : layer_head + name.size()) + more)) return false;
    if (!same) {
        char head[layer_head];
        head[0] = 'L';
        const auto len = static_cast<std::uint32_t>(name.size());
        std::memcpy(head + 1, &len, sizeof len);
        put(head, sizeof head);
        put(name.data(), name.size());
        last_.assign(name);
        known_ = true;
    }
    return true;
}

void entity_sink::take(face& f, std::string_view layer_name, bool first) {
    const auto n = static_cast<std::uint64_t>(f.npnts - 2);
    if (format_) {
        if (!fits(format_->most)) return;
        format_->put(f, format_->layers ? layer_text(layer_name) : std::string_view{}, *out_, nullptr);
        triangles_ += n;
        if (own_) own_->own_triangles(n);
        return;
    }
    if (!layer(layer_name, face_record)) return;
    char r[face_record];
    r[0] = 'T';
    r[1] = first ? 1 : 0;
    r[2] = static_cast<char>(f.npnts);
    const double c[12] = {f.x1, f.y1, f.z1, f.x2, f.y2, f.z2, f.x3, f.y3, f.z3, f.x4, f.y4, f.z4};
    std::memcpy(r + 3, c, sizeof c);
    put(r, sizeof r);
    triangles_ += n;
}

void entity_sink::dropped(std::string_view layer_name) {
    if (!format_ && layer(layer_name, 1)) put("D", 1);
}

void entity_sink::skipped(std::string_view layer_name) {
    if (!format_ && layer(layer_name, 1)) put("S", 1);
}

void entity_sink::truncate(std::size_t size, std::uint64_t triangles) {
    out_->commit(const_cast<char*>(out_->data()) + size);
    triangles_ = triangles;
    full_ = false;
    known_ = false;
}

// ---------------------------------------------------------------------------

bool record_reader::sink(void* ctx, const char* data, std::size_t n) {
    auto& r = *static_cast<record_reader*>(ctx);
    try {
        return r.read(data, n);
    } catch (const std::bad_alloc&) {
        r.out_of_memory_ = true;
    } catch (const std::length_error&) {
        r.out_of_memory_ = true;
    }
    return false;
}

namespace {

// The size of the record at p, of which n bytes are in hand; 0 while that
// is not known.
std::size_t size_of(const char* p, std::size_t n) {
    switch (p[0]) {
        case 'T': return face_record;
        case 'L': {
            if (n < layer_head) return 0;
            std::uint32_t len;
            std::memcpy(&len, p + 1, sizeof len);
            return layer_head + len;
        }
        default: return 1;
    }
}

}  // namespace

std::size_t record_reader::record(const char* p, std::size_t n) {
    const std::size_t size = size_of(p, n);
    if (size == 0 || size > n) return 0;
    switch (p[0]) {
        case 'L': layer_.assign(p + layer_head, size - layer_head); break;
        case 'T': {
            double c[12];
            std::memcpy(c, p + 3, sizeof c);
            face f{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], static_cast<std::int16_t>(p[2])};
            to_.take(f, layer_, p[1] != 0);
            break;
        }
        case 'D': to_.dropped(layer_); break;
        case 'S': to_.skipped(layer_); break;
        default: break;
    }
    return size;
}

bool record_reader::read(const char* data, std::size_t n) {
    while (n > 0) {
        if (partial_.empty()) {
            const std::size_t used = record(data, n);
            if (used == 0) {
                partial_.assign(data, n);
                break;
            }
            data += used;
            n -= used;
        } else {
            // What the record cut between two calls still lacks: its size
            // first, then the rest.
            std::size_t size = size_of(partial_.data(), partial_.size());
            const std::size_t k = std::min(n, (size ? size : layer_head) - partial_.size());
            partial_.append(data, k);
            data += k;
            n -= k;
            size = size_of(partial_.data(), partial_.size());
            if (size != 0 && partial_.size() == size) {
                record(partial_.data(), size);
                partial_.clear();
            }
        }
        if (to_.failed()) return false;
    }
    return !to_.failed();
}

}  // namespace trifacet::parallel
