// The records of read() on threads, and their copy into the mesh.
#include "library/mesh_records.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "face.h"
#include "line_reader.h"
#include "raw_writer.h"

namespace trifacet::library {

namespace {

// A record: the triangles (1 or 2), the length of the layer name, the name,
// then the triangles' corners, in the machine's own order.
static_assert(line_reader::max_line <= 255, "a layer value's length fits a byte");

void put_mesh_face(const face& f, std::string_view layer, raw_writer& out, number_cache*) {
    const std::size_t n = f.npnts == 4 ? 2 : 1;
    const std::size_t len = std::min<std::size_t>(layer.size(), 255);
    char* const at = out.reserve(2 + len + n * sizeof(triangle));
    at[0] = static_cast<char>(n);
    at[1] = static_cast<char>(len);
    std::memcpy(at + 2, layer.data(), len);
    const triangle t[2] = {{{{f.x1, f.y1, f.z1}, {f.x2, f.y2, f.z2}, {f.x3, f.y3, f.z3}}},
                           {{{f.x1, f.y1, f.z1}, {f.x3, f.y3, f.z3}, {f.x4, f.y4, f.z4}}}};
    std::memcpy(at + 2 + len, t, n * sizeof(triangle));
    out.commit(at + 2 + len + n * sizeof(triangle));
}

std::size_t size_of(const char* p, std::size_t n) {
    if (n < 2) return 0;
    return 2 + static_cast<unsigned char>(p[1]) + static_cast<unsigned char>(p[0]) * sizeof(triangle);
}

// Room for n more, so that adding them cannot fail halfway.
template <class T>
void make_room(std::vector<T>& v, std::size_t n) {
    if (v.capacity() - v.size() < n) v.reserve(v.size() + n > 2 * v.capacity() ? v.size() + n : 2 * v.capacity());
}

}  // namespace

const face_format mesh_records{put_mesh_face, mesh_fill::most, true, 8, false, nullptr};

bool mesh_fill::sink(void* ctx, const char* data, std::size_t n) {
    auto& m = *static_cast<mesh_fill*>(ctx);
    try {
        return m.read(data, n);
    } catch (const std::bad_alloc&) {
        m.out_of_memory_ = true;
    } catch (const std::length_error&) {
        m.out_of_memory_ = true;
    }
    return false;
}

std::size_t mesh_fill::record(const char* p, std::size_t n) {
    const std::size_t size = size_of(p, n);
    if (size == 0 || size > n) return 0;
    const auto count = static_cast<std::size_t>(static_cast<unsigned char>(p[0]));
    const auto len = static_cast<std::size_t>(static_cast<unsigned char>(p[1]));
    const std::int32_t l = layers_.of({p + 2, len});
    if (l < 0) throw std::bad_alloc();  // more layers than indices
    // A face's triangles go in together or not at all.
    if (ahead_ && out_.triangles.capacity() - out_.triangles.size() < count) {
        // The triangles move: nothing more is made present ahead of them.
        ahead_->stop();
        ahead_ = nullptr;
    }
    make_room(out_.triangles, count);
    make_room(out_.layer, count);
    const std::size_t at = out_.triangles.size();
    out_.triangles.resize(at + count);
    std::memcpy(static_cast<void*>(out_.triangles.data() + at), p + 2 + len, count * sizeof(triangle));
    out_.layer.resize(at + count, l);
    if (ahead_) ahead_->used((at + count) * sizeof(triangle));
    return size;
}

bool mesh_fill::read(const char* data, std::size_t n) {
    // A record cut between two calls: its head first, then the rest.
    while (held_ > 0 && n > 0) {
        std::size_t size = size_of(partial_, held_);
        const std::size_t k = std::min(n, (size ? size : 2) - held_);
        std::memcpy(partial_ + held_, data, k);
        held_ += k;
        data += k;
        n -= k;
        size = size_of(partial_, held_);
        if (size != 0 && held_ == size) {
            record(partial_, size);
            held_ = 0;
        }
    }
    while (n > 0) {
        const std::size_t used = record(data, n);
        if (used == 0) {
            std::memcpy(partial_, data, n);
            held_ = n;
            break;
        }
        data += used;
        n -= used;
    }
    return true;
}

}  // namespace trifacet::library
