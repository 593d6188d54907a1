// The encoders of every format: a face's triangles as STL, OBJ, PLY or OFF
// bytes, or as records for the assembler.
#include "output/encoders.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "output/face_format.h"
#include "output/records.h"
#include "output/shortest.h"
#include "platform.h"

namespace trifacet {

namespace {

// The corners of a face as {x, y, z}, and its triangles as corner numbers.
struct corners {
    double c[4][3];
    int triangles;

    explicit corners(const face& f)
        : c{{f.x1, f.y1, f.z1}, {f.x2, f.y2, f.z2}, {f.x3, f.y3, f.z3}, {f.x4, f.y4, f.z4}},
          triangles(f.npnts == 4 ? 2 : 1) {}
};
constexpr int corner_of[2][3] = {{0, 1, 2}, {0, 2, 3}};

char* put_text(char* out, const char* text, std::size_t n) {
    std::memcpy(out, text, n);
    return out + n;
}

template <std::size_t N>
char* put_text(char* out, const char (&text)[N]) {
    return put_text(out, text, N - 1);
}

void put_le32(char* out, std::uint32_t v) {
    if constexpr (!little_endian) v = byteswap32(v);
    std::memcpy(out, &v, 4);
}

void put_le64(char* out, std::uint64_t v) {
    if constexpr (!little_endian) v = byteswap64(v);
    std::memcpy(out, &v, 8);
}

// Binary STL: the normal and three corners as floats, and an empty
// attribute word; 50 bytes a triangle.
void put_stl(const face& f, std::string_view, raw_writer& out, number_cache*) {
    const corners k(f);
    char* p = out.reserve(100);
    for (int t = 0; t < k.triangles; ++t) {
        const int* c = corner_of[t];
        float v[12];
        facet_normal(k.c[c[0]], k.c[c[1]], k.c[c[2]], v);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) v[3 + 3 * i + j] = static_cast<float>(k.c[c[i]][j]);
        for (int i = 0; i < 12; ++i) put_le32(p + 4 * i, std::bit_cast<std::uint32_t>(v[i]));
        p[48] = p[49] = 0;
        p += 50;
    }
    out.commit(p);
}

constexpr std::size_t stl_ascii_most = 2 * (3 * 24 + 20 + 16 + 3 * (13 + 3 * 24 + 3) + 24) + shortest_room;

void put_stl_ascii(const face& f, std::string_view, raw_writer& out, number_cache* numbers) {
    const corners k(f);
    const face_corner_texts text(f, numbers);
    char* p = out.reserve(stl_ascii_most);
    for (int t = 0; t < k.triangles; ++t) {
        const int* c = corner_of[t];
        float n[3];
        facet_normal(k.c[c[0]], k.c[c[1]], k.c[c[2]], n);
        p = put_text(p, "  facet normal ");
        p = put_shortest(p, n[0]);
        *p++ = ' ';
        p = put_shortest(p, n[1]);
        *p++ = ' ';
        p = put_shortest(p, n[2]);
        p = put_text(p, "\n    outer loop\n");
        for (int i = 0; i < 3; ++i) {
            p = put_text(p, "      vertex ");
            p = text.put(p, c[i]);
            *p++ = '\n';
        }
        p = put_text(p, "    endloop\n  endfacet\n");
    }
    out.commit(p);
}

// Binary PLY without merging: three vertices a triangle, three doubles
// each; the faces follow from their number.
void put_ply(const face& f, std::string_view, raw_writer& out, number_cache*) {
    const corners k(f);
    char* p = out.reserve(2 * 72);
    for (int t = 0; t < k.triangles; ++t)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j, p += 8) put_le64(p, std::bit_cast<std::uint64_t>(k.c[corner_of[t][i]][j]));
    out.commit(p);
}

constexpr std::size_t vertex_lines_most = 6 * (3 * 24 + 3) + shortest_room;

// ASCII PLY and OFF: a line "x y z" a vertex.
void put_vertex_lines(const face& f, std::string_view, raw_writer& out, number_cache* numbers) {
    const corners k(f);
    const face_corner_texts text(f, numbers);
    char* p = out.reserve(vertex_lines_most);
    for (int t = 0; t < k.triangles; ++t)
        for (int i = 0; i < 3; ++i) {
            p = text.put(p, corner_of[t][i]);
            *p++ = '\n';
        }
    out.commit(p);
}

char* put_group(char* p, std::string_view layer) {
    p[0] = records::group;
    const std::size_t n = group_name(layer, p + records::sized_head);
    records::put_size(p + 1, n);
    return p + records::sized_head + n;
}

constexpr std::size_t obj_most = records::sized_head + records::max_group + 2 * (records::sized_head + 3 * (3 * 24 + 5));

// OBJ: the group, then each triangle's "v" lines; the assembler adds the
// "f" lines, whose numbers count every vertex before them.
void put_obj(const face& f, std::string_view layer, raw_writer& out, number_cache* numbers) {
    const corners k(f);
    const face_corner_texts text(f, numbers);
    char* p = put_group(out.reserve(obj_most + corner_room), layer);
    for (int t = 0; t < k.triangles; ++t) {
        char* const head = p;
        p += records::sized_head;
        for (int i = 0; i < 3; ++i) {
            p = put_text(p, "v ");
            p = text.put(p, corner_of[t][i]);
            *p++ = '\n';
        }
        head[0] = records::text_triangle;
        records::put_size(head + 1, static_cast<std::size_t>(p - head) - records::sized_head);
    }
    out.commit(p);
}

// Merged vertices: the corners as they are; the assembler numbers them.
template <bool with_group>
void put_corners(const face& f, std::string_view layer, raw_writer& out, number_cache*) {
    const corners k(f);
    char* p = out.reserve(records::sized_head + records::max_group + 2 * records::corners_size);
    if constexpr (with_group) p = put_group(p, layer);
    for (int t = 0; t < k.triangles; ++t) {
        *p++ = records::corners;
        for (int i = 0; i < 3; ++i, p += 3 * sizeof(double)) std::memcpy(p, k.c[corner_of[t][i]], 3 * sizeof(double));
    }
    out.commit(p);
}

constexpr face_format stl_format{put_stl, 100, false, 7, false, nullptr};
constexpr face_format stl_ascii_format{put_stl_ascii, stl_ascii_most, false, 28, false, nullptr};
constexpr face_format ply_format{put_ply, 144, false, 7, false, nullptr};
constexpr face_format vertex_lines_format{put_vertex_lines, vertex_lines_most, false, 8, false, nullptr};
constexpr face_format obj_format{put_obj, obj_most + corner_room, true, 10, true, nullptr};
constexpr std::size_t corners_most = records::sized_head + records::max_group + 2 * records::corners_size;
constexpr face_format obj_weld_format{put_corners<true>, corners_most, true, 8, true, nullptr};
constexpr face_format corners_format{put_corners<false>, corners_most, false, 8, true, nullptr};

static_assert(obj_most + corner_room <= raw_writer::max_reserve && stl_ascii_most <= raw_writer::max_reserve);

}  // namespace

face_corner_texts::face_corner_texts(const face& f, number_cache* numbers) : triangles(f.npnts == 4 ? 2 : 1) {
    const corners k(f);
    for (int i = 0; i < f.npnts; ++i)
        size[i] = static_cast<std::size_t>(corner_text(text[i], k.c[i], numbers) - text[i]);
}

char* corner_text(char* out, const double* c, number_cache* numbers) {
    if (!numbers) {
        out = put_shortest(out, c[0]);
        *out++ = ' ';
        out = put_shortest(out, c[1]);
        *out++ = ' ';
        return put_shortest(out, c[2]);
    }
    out = numbers->put(out, c[0]);
    *out++ = ' ';
    out = numbers->put(out, c[1]);
    *out++ = ' ';
    return numbers->put(out, c[2]);
}

namespace {

// 2^-e for the power of two 2^e at or below v (finite, above zero), at
// most 2^1023.
double inverse_scale(double v) {
    const auto biased = static_cast<int>(std::bit_cast<std::uint64_t>(v) >> 52);
    if (biased >= 1 && biased <= 2045) return std::bit_cast<double>(static_cast<std::uint64_t>(2046 - biased) << 52);
    const int e = -std::ilogb(v);
    return std::ldexp(1.0, e < 1023 ? e : 1023);
}

double largest(double most, double v) {
    v = std::fabs(v);
    return v > most ? v : most;
}

void scaled_normal(const double* a, const double* b, const double* c, float n[3]);

}  // namespace

void facet_normal(const double* a, const double* b, const double* c, float n[3]) {
    // Edges of 2^-200 to 2^200 need no scaling: the products neither
    // overflow nor vanish.
    double u[3], v[3];
    double edge = 0.0;
    for (int i = 0; i < 3; ++i) {
        u[i] = b[i] - a[i];
        v[i] = c[i] - a[i];
        edge = largest(largest(edge, u[i]), v[i]);
    }
    if (edge >= 0x1p-200 && edge <= 0x1p200) {
        const double x = u[1] * v[2] - u[2] * v[1];
        const double y = u[2] * v[0] - u[0] * v[2];
        const double z = u[0] * v[1] - u[1] * v[0];
        const double length = std::sqrt(x * x + y * y + z * z);
        if (length > 0.0) {
            n[0] = static_cast<float>(x / length) + 0.0f;
            n[1] = static_cast<float>(y / length) + 0.0f;
            n[2] = static_cast<float>(z / length) + 0.0f;
            return;
        }
    }
    scaled_normal(a, b, c, n);
}

namespace {

void scaled_normal(const double* a, const double* b, const double* c, float n[3]) {
    n[0] = n[1] = n[2] = 0.0f;
    // Scaled by a power of two to the largest coordinate, so that neither
    // the differences nor the products overflow; exact but for corners
    // that the scaling makes subnormal, which cannot turn the normal. A NaN
    // anywhere gives a NaN length, and no normal.
    double most = 0.0;
    for (int i = 0; i < 3; ++i) most = largest(largest(largest(most, a[i]), b[i]), c[i]);
    if (!(most > 0.0) || !std::isfinite(most)) return;
    const double s = inverse_scale(most);
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = b[i] * s - a[i] * s;
        v[i] = c[i] * s - a[i] * s;
    }
    // And the edges to their largest component, against underflow.
    double edge = 0.0;
    for (int i = 0; i < 3; ++i) edge = largest(largest(edge, u[i]), v[i]);
    if (!(edge > 0.0)) return;
    const double e = inverse_scale(edge);
    for (int i = 0; i < 3; ++i) {
        u[i] *= e;
        v[i] *= e;
    }
    const double x = u[1] * v[2] - u[2] * v[1];
    const double y = u[2] * v[0] - u[0] * v[2];
    const double z = u[0] * v[1] - u[1] * v[0];
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length)) return;
    // + 0.0f: no -0.
    n[0] = static_cast<float>(x / length) + 0.0f;
    n[1] = static_cast<float>(y / length) + 0.0f;
    n[2] = static_cast<float>(z / length) + 0.0f;
}

}  // namespace

std::size_t group_name(std::string_view layer, char* out) {
    std::size_t n = layer.size() < records::max_group ? layer.size() : records::max_group;
    if (n < layer.size())
        while (n > 0 && (static_cast<unsigned char>(layer[n]) & 0xc0) == 0x80) --n;
    if (n == 0) {
        out[0] = '_';
        return 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(layer[i]);
        out[i] = c <= 0x20 || c == 0x7f ? '_' : static_cast<char>(c);
    }
    if (out[n - 1] == '\\') out[n - 1] = '_';
    return n;
}

const face_format& encoder_of(mesh_format format, bool weld) {
    switch (format) {
        case mesh_format::raw: return raw_format;
        case mesh_format::stl: return stl_format;
        case mesh_format::stl_ascii: return stl_ascii_format;
        case mesh_format::obj: return weld ? obj_weld_format : obj_format;
        case mesh_format::ply: return weld ? corners_format : ply_format;
        case mesh_format::ply_ascii:
        case mesh_format::off: return weld ? corners_format : vertex_lines_format;
    }
    return raw_format;
}

}  // namespace trifacet
