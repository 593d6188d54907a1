// Corner reduction: every way four corners can coincide, and the triangles
// that are then written.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "face.h"
#include "string_sink.h"

namespace {

using trifacet::face;

struct point {
    double x, y, z;
};

// Four distinct points; a corner pattern names which point each corner is.
const point points[5] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 2.5, -1.25}, {0, 2.5, -1.25}};

// Corner k + 1 of the face takes c[k]; f{} zeroes whatever the assignments leave out.
face make_face(const std::array<point, 4>& c) {
    face f{};
    f.x1 = c[0].x; f.y1 = c[0].y; f.z1 = c[0].z;
    f.x2 = c[1].x; f.y2 = c[1].y; f.z2 = c[1].z;
    f.x3 = c[2].x; f.y3 = c[2].y; f.z3 = c[2].z;
    f.x4 = c[3].x; f.y4 = c[3].y; f.z4 = c[3].z;
    // Starts at 4 so that a test expecting 3 passes only if reduce_face changed the count.
    f.npnts = 4;
    return f;
}

using trifacet_test::append;

std::string written(const face& f) {
    std::string raw;
    trifacet::raw_writer w(append, &raw);
    trifacet::write_face(f, w);
    w.flush();
    return raw;
}

// Formats with the library's own put_field, so these comparisons check which corners are written
// and in what order, not how digits look.
std::string corner_line(const point& p) {
    char buf[3 * trifacet::max_field];
    char* e = trifacet::put_field(buf, p.x);
    *e++ = ' ';
    e = trifacet::put_field(e, p.y);
    *e++ = ' ';
    e = trifacet::put_field(e, p.z);
    return std::string(buf, e) + "\r\n";
}

// Triangles given by input corner numbers, e.g. {{1, 2, 3}, {1, 3, 4}}.
std::string triangles(const std::array<point, 4>& c, const std::vector<std::array<int, 3>>& t) {
    std::string raw;
    for (const auto& tri : t) {
        for (int k : tri) raw += corner_line(c[static_cast<std::size_t>(k - 1)]);
        raw += "\r\n";
    }
    return raw;
}

// One expected outcome. For a row with keep false, npnts and written are not compared.
struct row {
    const char* coincide;
    std::array<int, 4> pattern;  // point of each input corner
    bool keep;
    int npnts;
    std::vector<std::array<int, 3>> written;  // by input corner
};

// The rows are the 15 ways to group four corners: none equal, six single pairs, four triples,
// three double pairs, all equal. A four-sided result may still hold a flat triangle: with 1 and 4
// equal the second triangle is 1, 3, 4 with two equal corners, and it is written.
TEST(ReduceFace, EveryCoincidencePattern) {
    const row rows[] = {
        {"none", {1, 2, 3, 4}, true, 4, {{1, 2, 3}, {1, 3, 4}}},
        {"3 and 4", {1, 2, 3, 3}, true, 3, {{1, 2, 3}}},
        {"2 and 3", {1, 2, 2, 4}, true, 3, {{1, 2, 4}}},
        {"2 and 4", {1, 2, 3, 2}, true, 4, {{1, 2, 3}, {1, 3, 4}}},
        {"1 and 2", {1, 1, 3, 4}, true, 3, {{1, 3, 4}}},
        {"1 and 3", {1, 2, 1, 4}, true, 3, {{1, 2, 4}}},
        {"1 and 4", {1, 2, 3, 1}, true, 4, {{1, 2, 3}, {1, 3, 4}}},
        {"2, 3 and 4", {1, 2, 2, 2}, true, 3, {{1, 2, 4}}},
        {"1, 3 and 4", {1, 2, 1, 1}, true, 3, {{1, 2, 4}}},
        {"1 and 4, and 2 and 3", {1, 2, 2, 1}, true, 3, {{1, 2, 4}}},
        {"1 and 2, and 3 and 4", {1, 1, 3, 3}, false, 0, {}},
        {"1, 2 and 3", {1, 1, 1, 4}, false, 0, {}},
        {"1, 2 and 4", {1, 1, 3, 1}, false, 0, {}},
        {"1 and 3, and 2 and 4", {1, 2, 1, 2}, false, 0, {}},
        {"all four", {1, 1, 1, 1}, false, 0, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.coincide);
        // Point 1 is (0,0,0) like a missing corner; use 2..4 and a distinct
        // fifth point for corner 1 in turn, so that both cases are covered.
        for (const point first : {points[1], point{7, 8, 9}}) {
            std::array<point, 4> c;
            for (std::size_t k = 0; k < 4; ++k) {
                const int id = r.pattern[k];
                // Ids start at 1 and index points directly, entry 0 being filler; id 1 takes the
                // current variant of the first point instead.
                c[k] = id == 1 ? first : points[id];
            }
            face f = make_face(c);
            ASSERT_EQ(trifacet::reduce_face(f), r.keep);
            if (!r.keep) continue;
            EXPECT_EQ(f.npnts, r.npnts);
            EXPECT_EQ(written(f), triangles(c, r.written));
        }
    }
}

TEST(ReduceFace, EqualityIsExactOnAllThreeCoordinates) {
    const point a{1, 2, 3};
    // Agreeing in two coordinates is not enough.
    for (const point b : {point{1, 2, 4}, point{1, 5, 3}, point{6, 2, 3}}) {
        // Corners 3 and 4 coincide on purpose. If a and b were merged too, the face would match
        // the dropped pattern "1 and 2, and 3 and 4", and the assertion below would fail.
        face f = make_face({a, b, point{9, 9, 9}, point{9, 9, 9}});
        ASSERT_TRUE(trifacet::reduce_face(f));
        EXPECT_EQ(f.npnts, 3);
        EXPECT_EQ(f.x2, b.x);
    }
    // No tolerance: these corners print the same but stay apart.
    face f = make_face({point{0, 0, 0}, point{2, 0, 0}, point{1.00001, 1, 0}, point{1.00002, 1, 0}});
    ASSERT_TRUE(trifacet::reduce_face(f));
    EXPECT_EQ(f.npnts, 4);
}

TEST(ReduceFace, SignedZeroInfinityAndNaN) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const point p{1, 1, 1}, q{2, 2, 2};

    // Corners 1 and 2 differ in the zero's sign on each axis, so a bitwise comparison would keep
    // them apart.
    face zero = make_face({point{-0.0, 0, -0.0}, point{0, -0.0, 0}, p, q});
    ASSERT_TRUE(trifacet::reduce_face(zero));
    EXPECT_EQ(zero.npnts, 3);  // -0 equals 0

    face inf_same = make_face({point{inf, 0, 0}, p, q, q});
    // Makes corners 3 and 4 both (inf, 2, 2). Comparing by difference would miss this, as infinity
    // minus infinity is NaN.
    inf_same.x4 = inf_same.x3 = inf;
    ASSERT_TRUE(trifacet::reduce_face(inf_same));
    EXPECT_EQ(inf_same.npnts, 3);  // infinity equals itself

    face inf_signs = make_face({p, q, point{inf, 0, 0}, point{-inf, 0, 0}});
    ASSERT_TRUE(trifacet::reduce_face(inf_signs));
    EXPECT_EQ(inf_signs.npnts, 4);

    // A NaN equals nothing, itself included: nothing coincides.
    const point n{nan, 0, 0};
    // Bitwise these corners are identical, so the result of 4 shows that the comparison follows
    // floating-point equality.
    face all_nan = make_face({n, n, n, n});
    ASSERT_TRUE(trifacet::reduce_face(all_nan));
    EXPECT_EQ(all_nan.npnts, 4);
}

TEST(ReduceFace, CollinearThreeSidedFaceIsKept) {
    // The three remaining points lie on one line; only coincident corners reduce a face, and zero
    // area does not drop it.
    face f = make_face({point{0, 0, 0}, point{1, 1, 1}, point{2, 2, 2}, point{2, 2, 2}});
    ASSERT_TRUE(trifacet::reduce_face(f));
    EXPECT_EQ(f.npnts, 3);
}

}  // namespace
