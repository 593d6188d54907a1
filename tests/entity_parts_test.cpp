// The parts of the reading by entities: the exact corner rule and its
// fans, the mesh builders, and placement under a bound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "entities/blocks.h"
#include "entities/faces.h"
#include "entities/meshes.h"
#include "string_sink.h"

namespace {

using namespace trifacet::entities;

// Corners as letters: a face "abca" has corners a, b, c, a.
point corner(char c) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    switch (c) {
        case 'z': return {-0.0, 0.0, -0.0};  // the same as 'o'
        case 'n': return {nan, 0.0, 0.0};    // equals nothing, not even itself
        case 'o': return {0.0, 0.0, 0.0};
        default: return {static_cast<double>(c - 'a' + 1), static_cast<double>((c - 'a') * (c - 'a')), 0.5};
    }
}

// The triangles written, as letters again.
std::string letters(const std::string& raw) {
    std::string out;
    std::size_t at = 0;
    int k = 0;
    while (at < raw.size()) {
        const std::size_t end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        at = end + 2;
        if (line.empty()) {
            out += ' ';
            k = 0;
            continue;
        }
        double x, y, z;
        char c = '?';
        if (line.find("NAN") != std::string::npos) {
            c = 'n';
        } else if (std::sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &z) == 3) {
            c = x == 0 ? 'o' : static_cast<char>('a' + static_cast<int>(x) - 1);
        }
        out += c;
        ++k;
    }
    return out;
}

std::string written(const std::string& corners) {
    std::string raw;
    trifacet::raw_writer w(trifacet_test::append, &raw, trifacet::raw_writer::max_reserve);
    face_out out(w);
    std::vector<point> c;
    for (char ch : corners) c.push_back(corner(ch));
    if (c.size() == 4) {
        const point q[4] = {c[0], c[1], c[2], c[3]};
        out.quad(q, "");
    } else {
        out.polygon(c.data(), c.size(), "");
    }
    w.flush();
    return letters(raw);
}

TEST(ExactCorners, EveryPatternOfRepeats) {
    const struct {
        const char* face;
        const char* triangles;
    } cases[] = {
        {"abcd", "abc acd "},  // four distinct corners
        {"abcc", "abc "},      // the usual triangle
        {"abca", "abc "},      // the fourth repeats the first
        {"abcb", "abc "},      // ... the second
        {"aacd", "acd "},      // the second repeats the first
        {"abad", "abd "},      // the third the first
        {"abbd", "abd "},
        {"aabb", ""},          // a line
        {"abab", ""},
        {"abba", ""},
        {"aaab", ""},
        {"aaaa", ""},          // a point
        {"ozbc", "obc "},      // -0.0 equals 0.0
        {"abnn", "abn ann "},  // a NaN equals nothing
        // Polygons: a fan from the first corner left.
        {"abc", "abc "},
        {"ab", ""},
        {"", ""},
        {"abcde", "abc acd ade "},
        {"abcdef", "abc acd ade aef "},
        {"abacdc", "abc acd "},
        {"abcdefghijklmnopqrstabcde", "abc acd ade aef afg agh ahi aij ajk akl alm amn ano aop apq aqr ars ast "},
    };
    for (const auto& c : cases) EXPECT_EQ(written(c.face), c.triangles) << c.face;
}

TEST(ExactCorners, ManyCornersByTheirBits) {
    // Past the linear search: the same rule.
    std::vector<point> c;
    for (int i = 0; i < 100; ++i) c.push_back({static_cast<double>(i % 40), 0.0, i % 40 == 0 ? -0.0 : 0.0});
    EXPECT_EQ(distinct_corners(c.data(), c.size()), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(c[static_cast<std::size_t>(i)].x, i);
}

// A MESH's groups, in order: 'v' count, then vertices, 'f' count, entries.
mesh subd(std::int64_t vertex_count, int vertices, std::int64_t entry_count, const std::vector<std::int64_t>& entries) {
    subd_builder b;
    b.start();
    b.count_vertices(vertex_count);
    for (int i = 0; i < vertices; ++i) {
        b.x(i);
        b.y(i * 2);
        b.z(i * 3);
    }
    b.count_entries(entry_count);
    for (const std::int64_t e : entries) b.entry(e);
    mesh m;
    b.finish(m);
    return m;
}

std::vector<std::vector<std::uint32_t>> faces_of(const mesh& m) {
    std::vector<std::vector<std::uint32_t>> out;
    std::size_t begin = 0;
    for (const std::uint32_t end : m.ends) {
        out.emplace_back(m.corners.begin() + static_cast<std::ptrdiff_t>(begin), m.corners.begin() + end);
        begin = end;
    }
    return out;
}

using faces = std::vector<std::vector<std::uint32_t>>;

TEST(Meshes, MeshFaceLists) {
    // A quad, a triangle, a pentagon.
    EXPECT_EQ(faces_of(subd(5, 5, 15, {4, 0, 1, 2, 3, 3, 2, 3, 4, 5, 0, 1, 2, 3, 4})),
              (faces{{0, 1, 2, 3}, {2, 3, 4}, {0, 1, 2, 3, 4}}));
    // Fewer than three corners, a vertex that does not exist, a negative
    // one: skipped, and the faces after them read on.
    EXPECT_EQ(faces_of(subd(4, 4, 16, {2, 0, 1, 3, 0, 1, 4, 3, 0, -1, 2, 0, 3, 1, 2, 3})),
              (faces{{1, 2, 3}}));
    // Counts of zero and below take one entry.
    EXPECT_EQ(faces_of(subd(3, 3, 6, {0, -5, 3, 0, 1, 2})), (faces{{0, 1, 2}}));
    // A face cut short by the end of the list; entries past the list.
    EXPECT_EQ(faces_of(subd(3, 3, 6, {3, 0, 1, 2, 3, 0, 1})), (faces{{0, 1, 2}}));
    EXPECT_EQ(faces_of(subd(3, 3, 4, {3, 0, 1, 2, 3, 0, 1, 2})), (faces{{0, 1, 2}}));
    // More vertices than counted are not vertices; fewer leave faces
    // naming the missing ones out.
    EXPECT_EQ(subd(2, 3, 0, {}).points.size(), 2u);
    EXPECT_EQ(faces_of(subd(4, 3, 8, {3, 0, 1, 2, 3, 1, 2, 3})), (faces{{0, 1, 2}}));
    // The vertices are as given.
    const mesh m = subd(2, 2, 0, {});
    EXPECT_EQ(m.points[1].x, 1);
    EXPECT_EQ(m.points[1].y, 2);
    EXPECT_EQ(m.points[1].z, 3);
}

TEST(Meshes, OnlyTheFirstVertexCountAndTheFaceList) {
    // Later groups 92 and 90 (overrides, edges) say nothing of the faces.
    subd_builder b;
    b.start();
    b.count_vertices(3);
    for (int i = 0; i < 3; ++i) b.x(i);
    b.count_entries(4);
    for (const int e : {3, 0, 1, 2}) b.entry(e);
    b.end_faces();
    b.count_vertices(7);
    b.x(9);
    for (const int e : {3, 2, 1, 0}) b.entry(e);
    mesh m;
    b.finish(m);
    EXPECT_EQ(m.points.size(), 3u);
    EXPECT_EQ(faces_of(m), (faces{{0, 1, 2}}));
}

TEST(Meshes, PolyfacePointNumbersOf32Bits) {
    polyline_builder b;
    b.start(64, 0, 0);
    for (int i = 0; i < 40000; ++i) b.vertex({static_cast<double>(i), 0, 0}, 192, {0, 0, 0, 0});
    b.vertex({}, 128, {32769, -32770, 40000, 0});      // a triangle, one edge invisible
    b.vertex({}, 128, {1, 2, 3, 40001});               // names a point that does not exist
    b.vertex({}, 128, {1, 2, 0, 0});                   // too few
    b.vertex({}, 128, {-39999, 2, 3, 4});               // a quad
    b.vertex({}, 128, {2147483647, 1, 2, 3});
    mesh m;
    b.finish(m);
    EXPECT_EQ(faces_of(m), (faces{{32768, 32769, 39999}, {39998, 1, 2, 3}}));
}

TEST(Placing, TheBoundCountsEveryPlacedFace) {
    // A block of one face and a mesh of two, placed by a grid of 3 by 2.
    block_table blocks;
    block& b = blocks.define("b", {0, 0, 0});
    b.items.push_back(block_item{"", face_item{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}});
    b.items.push_back(block_item{"", subd(3, 3, 8, {3, 0, 1, 2, 3, 2, 1, 0})});
    blocks.seal();
    insert_item grid;
    grid.name = "b";
    grid.at.columns = 3;
    grid.at.rows = 2;
    grid.at.column_spacing = 10;
    for (const std::uint64_t bound : {0u, 1u, 2u, 3u, 17u, 18u}) {
        std::string raw;
        trifacet::raw_writer w(trifacet_test::append, &raw, trifacet::raw_writer::max_reserve);
        face_out out(w);
        layer_filter layers({}, -1);
        placer p(blocks, bound, layers, out);
        const bool whole = p.place(grid, "");
        w.flush();
        EXPECT_EQ(whole, bound == 0 || bound >= 18) << bound;
        EXPECT_EQ(p.placed(), bound == 0 ? 18u : bound) << bound;
        // The quad gives two triangles, each mesh face one (corners in a
        // line are distinct corners all the same).
        std::size_t triangles = 0;
        for (std::size_t at = 0; (at = raw.find("\r\n\r\n", at)) != std::string::npos; at += 4) ++triangles;
        std::uint64_t faces = bound == 0 ? 18 : bound, expected = 0;
        for (std::uint64_t k = 0; k < faces; ++k) expected += k % 3 == 0 ? 2 : 1;
        EXPECT_EQ(triangles, expected) << bound;
    }
}

TEST(Placing, BlocksWithoutFacesAreNotWalked) {
    // Nested grids of blocks that hold nothing place nothing, at once,
    // whatever their size; a block that places itself is cut off.
    block_table blocks;
    blocks.define("empty", {0, 0, 0});
    block& nest = blocks.define("nest", {0, 0, 0});
    insert_item big;
    big.name = "empty";
    big.at.columns = big.at.rows = 30000;
    for (int i = 0; i < 1000; ++i) nest.items.push_back(block_item{"", big});
    block& self = blocks.define("self", {0, 0, 0});
    self.items.push_back(block_item{"", face_item{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}}});
    insert_item again;
    again.name = "self";
    self.items.push_back(block_item{"", again});
    // A block whose faces are all in the blocks it places.
    block& holder = blocks.define("holder", {0, 0, 0});
    holder.items.push_back(block_item{"", again});
    blocks.seal();
    EXPECT_TRUE(blocks[blocks.find("holder")].yields);
    EXPECT_FALSE(blocks[blocks.find("nest")].yields);
    EXPECT_TRUE(blocks[blocks.find("self")].yields);
    std::string raw;
    trifacet::raw_writer w(trifacet_test::append, &raw, trifacet::raw_writer::max_reserve);
    face_out out(w);
    layer_filter layers({}, -1);
    placer p(blocks, 0, layers, out);
    insert_item top = big;
    top.name = "nest";
    EXPECT_TRUE(p.place(top, ""));
    EXPECT_EQ(p.placed(), 0u);
    EXPECT_TRUE(p.place(again, ""));
    EXPECT_EQ(p.placed(), 1u);
    insert_item h;
    h.name = "holder";
    EXPECT_TRUE(p.place(h, ""));
    EXPECT_EQ(p.placed(), 2u);
}

}  // namespace
