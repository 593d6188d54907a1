// The parts of the output formats: shortest number texts against
// std::to_chars, facet normals, OBJ group names, face numbers, merged
// vertices, headers; and the parallel driver's bytes in every format
// against one sequential pass.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "face_sink.h"
#include "output/encoders.h"
#include "output/face_format.h"
#include "output/file_parts.h"
#include "output/records.h"
#include "output/shortest.h"
#include "output/vertex_table.h"
#include "parallel.h"
#include "string_sink.h"

namespace {

// put_shortest returns the end of what it wrote and the string is built from that range, so no
// terminating zero is needed. T selects the float or the double overload, whose shortest texts
// differ for the same number.
template <class T>
std::string shortest(T v) {
    char buf[trifacet::shortest_room];
    return std::string(buf, trifacet::put_shortest(buf, v));
}

// The reference text. 64 bytes are ample: the longest shortest text of a double, such as
// "-1.7976931348623157e+308", has 24 characters.
template <class T>
std::string to_chars_text(T v) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string cached(trifacet::number_cache& cache, double v) {
    char buf[trifacet::shortest_room];
    return std::string(buf, cache.put(buf, v));
}

TEST(Shortest, Table) {
    // The shorter of the plain and the scientific form is expected, and the plain one on a tie:
    // 1e6 is "1e+06" because "1000000" is longer, while 100.0 stays "100", shorter than "1e+02".
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.3, "0.3"},
        {123.456789, "123.456789"},
        {1e-7, "1e-07"},
        {0.001, "0.001"},      // as long as 1e-03: plain wins ties
        {0.0001, "1e-04"},     // shorter than 0.0001
        {0.00012, "0.00012"},  // as long as 1.2e-04
        {100.0, "100"},
        {1200.0, "1200"},
        {1e6, "1e+06"},
        {1234567.0, "1234567"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1e+15"},
        {1e21, "1e+21"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [v, text] : cases) {
        // Compared with the library and then with the literal text, so a failure shows whether the
        // writer or the table disagrees with std::to_chars.
        EXPECT_EQ(shortest(v), to_chars_text(v)) << text;
        EXPECT_EQ(shortest(v), text);
    }
    // NaN stands outside the table, as its text is compared with the library's alone.
    EXPECT_EQ(shortest(std::numeric_limits<double>::quiet_NaN()), to_chars_text(std::numeric_limits<double>::quiet_NaN()));
}

TEST(Shortest, FloatTable) {
    // The hexadecimal literals name exact floats: 0x1.fffffep-1f is the last one below 1, and
    // 0x1.fffffep-21f and 0x1.000002p-20f are the neighbours of 2^-20.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0"},           {-0.0f, "-0"},         {1.0f, "1"},   {-1.0f, "-1"},
        {0.1f, "0.1"},         {0.70710677f, "0.70710677"},           {1e-6f, "1e-06"},
        {0x1p-20f, "9.536743e-07"}, {0.3333333f, "0.3333333"},          {16777215.0f, "16777215"},
        {0x1p24f, "16777216"}, {3.4028235e38f, "3.4028235e+38"},
        // Next to the ends of the unit-normal fast path.
        {0x1.fffffep-1f, "0.99999994"}, {0x1.fffffep-21f, "9.5367426e-07"}, {0x1.000002p-20f, "9.536744e-07"},
        {-0.5f, "-0.5"},       {1e-4f, "1e-04"},      {0.0001001f, "0.0001001"}, {0.1234567f, "0.1234567"},
    };
    for (const auto& [v, text] : cases) {
        EXPECT_EQ(shortest(v), to_chars_text(v)) << text;
        EXPECT_EQ(shortest(v), text);
    }
}

// Millions of doubles, of every kind that drawings and transformations
// give, against std::to_chars.
TEST(Shortest, RandomDoublesAsToChars) {
    std::mt19937_64 rng(101);
    std::size_t mismatches = 0;
    // Every mismatch is counted but only the first nine are printed, so a broken writer does not
    // flood the log. The hexadecimal form identifies the double exactly.
    auto check = [&](double v) {
        if (shortest(v) != to_chars_text(v) && ++mismatches < 10) ADD_FAILURE() << std::hexfloat << v;
    };
    for (int i = 0; i < 1000000; ++i) {
        // Random bits spread over all exponents, so very large and very small doubles, infinities
        // and NaNs come up as well.
        check(std::bit_cast<double>(rng()));
        // Decimals of up to 17 digits, at every exponent near the fast path.
        char text[64];
        // The format reads as %llu, a plain letter e, and %d: 1234 and -3 give "1234e-3", which is
        // 1.234. The shift by a random amount varies the number of digits, and the exponent runs
        // from -30 to 19.
        std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(rng() >> (rng() % 64)),
                      static_cast<int>(rng() % 50) - 30);
        check(std::strtod(text, nullptr));
        // Coordinates with a few decimals, and the doubles next to them.
        const double c = static_cast<double>(static_cast<std::int64_t>(rng() % 20000001) - 10000000) /
                         std::pow(10.0, static_cast<double>(rng() % 9));
        // A whole number up to ten million either way, divided by 10^0 to 10^8. The remainder is
        // cast to signed before the subtraction, which would otherwise wrap.
        check(c);
        check(std::nextafter(c, 1e300));
        // Shifting by 11 leaves 53 bits, which a double holds exactly; ldexp then scales by 2^-100
        // to 2^39 without rounding.
        check(std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 140) - 100));
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(Shortest, RandomFloatsAsToChars) {
    std::mt19937_64 rng(103);
    std::size_t mismatches = 0;
    auto check = [&](float v) {
        if (shortest(v) != to_chars_text(v) && ++mismatches < 10) ADD_FAILURE() << std::hexfloat << v;
    };
    for (int i = 0; i < 1000000; ++i) {
        // Any float at all, from the low 32 bits of the draw.
        check(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
        // The components of unit normals, and the binades at the fast
        // path's ends.
        check(static_cast<float>(std::sin(static_cast<double>(rng() % 1000000) * 1e-3)));
        // Two whole binades, from 2^-21 up to 2^-19, on both sides of 2^-20.
        check(std::bit_cast<float>(static_cast<std::uint32_t>(0x35000000u + rng() % 0x1000000u)));
        // From 2^23 up to 2^25: the floats are 1 apart below 2^24 and 2 apart above it, so not
        // every whole number has a float of its own there.
        check(std::bit_cast<float>(static_cast<std::uint32_t>(0x4b000000u + rng() % 0x1000000u)));
    }
    EXPECT_EQ(mismatches, 0u);
}

// Every float of whole binades, both signs, against std::to_chars: the
// ends of the unit-normal fast path ([2^-20, 2^-19) and [0.5, 1)), and the
// binades where the decimal exponent changes within (1e-6, 1e-4 where the
// text turns plain, 1e-3, 0.1), and [0.25, 0.5), whose floats of few bits
// lie halfway between two shortest texts more often than elsewhere.
class ShortestBinade : public testing::TestWithParam<int> {};

TEST_P(ShortestBinade, EveryFloatAsToChars) {
    // The bits of 2^GetParam(), with the exponent's bias of 127 added: -1 gives 126 << 23, which
    // is 0.5f. The next 2^23 bit patterns are the rest of that binade.
    const auto start = static_cast<std::uint32_t>(127 + GetParam()) << 23;
    std::size_t mismatches = 0;
    // Reused for all of the nearly 17 million texts of a binade; a string is built only for a
    // failure message.
    char ours[trifacet::shortest_room], theirs[64];
    for (std::uint32_t u = start; u < start + (1u << 23); ++u) {
        for (const std::uint32_t sign : {0u, 0x80000000u}) {
            const float v = std::bit_cast<float>(u | sign);
            const char* end = trifacet::put_shortest(ours, v);
            const char* their_end = std::to_chars(theirs, theirs + sizeof theirs, v).ptr;
            // The lengths are compared first, so memcmp looks only at bytes that both sides have
            // written.
            if ((end - ours != their_end - theirs || std::memcmp(ours, theirs, static_cast<std::size_t>(end - ours))) &&
                ++mismatches < 10)
                ADD_FAILURE() << std::hexfloat << v << ": " << std::string(static_cast<const char*>(ours), end);
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// Each exponent becomes a test of its own, so a failure names the binade it is in.
INSTANTIATE_TEST_SUITE_P(Shortest, ShortestBinade, testing::Values(-20, -14, -10, -4, -2, -1));

TEST(Shortest, CacheGivesTheSameText) {
    trifacet::number_cache small;
    trifacet::number_cache large(trifacet::number_cache::large{});
    for (trifacet::number_cache* cache : {&small, &large}) {
        // The cache is cleared once and then keeps its entries through the whole loop, so later
        // values meet slots filled by earlier ones.
        cache->clear();
        // Seeded anew for each cache, so that neither sequence depends on the other.
        std::mt19937_64 rng(107);
        for (int i = 0; i < 200000; ++i) {
            // Few distinct values for the small one, more than it holds for
            // the large, so that most come from the cache, some replaced in
            // their slot, and texts of every length.
            const double v = i % 3 == 0 ? std::bit_cast<double>(rng())
                                        : static_cast<double>(rng() % (cache == &small ? 2000 : 40000)) / 8.0 - 100.0;
            // Every third value is random bits. The others are multiples of 1/8 from -100, up to
            // 149.875 for the small cache and 4899.875 for the large one.
            ASSERT_EQ(cached(*cache, v), shortest(v)) << v;
        }
        // 0.0 and -0.0 compare equal but have different texts, so a cache that matched its entries
        // with == would give one of them the other's text.
        EXPECT_EQ(cached(*cache, 0.0), "0");
        EXPECT_EQ(cached(*cache, -0.0), "-0");
    }
}

// ---------------------------------------------------------------------------
// Facet normals

TEST(FacetNormal, Table) {
    struct normal_case {
        const char* what;
        double a[3], b[3], c[3];
        float n[3];
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Corners that span no plane, or are not finite, are expected to give a zero normal. The huge
    // and tiny cases rule out a plain cross product: edges of 1e300 would multiply to 1e600,
    // beyond a double, and edges of 1e-300 would vanish to 0.
    const normal_case cases[] = {
        {"counter-clockwise from above", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"clockwise from above", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {"in the plane x = 5", {5, 0, 0}, {5, 1, 0}, {5, 0, 1}, {1, 0, 0}},
        {"tilted", {0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {-0.70710677f, 0, 0.70710677f}},
        {"huge corners", {1e300, 0, 0}, {-1e300, 0, 0}, {1e300, 1e300, 0}, {0, 0, -1}},
        {"tiny corners", {1e-300, 0, 0}, {3e-300, 0, 0}, {1e-300, 1e-300, 0}, {0, 0, 1}},
        {"tiny edges of huge corners", {1e200, 1e200, 0}, {1e200 + 2e184, 1e200, 0}, {1e200, 1e200 + 2e184, 0}, {0, 0, 1}},
        {"a line", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
        {"two corners the same", {1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {0, 0, 0}},
        {"a point", {7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {0, 0, 0}},
        {"an infinite corner", {0, 0, 0}, {inf, 0, 0}, {0, 1, 0}, {0, 0, 0}},
        {"a NaN corner", {0, 0, 0}, {1, 0, 0}, {0, nan, 0}, {0, 0, 0}},
        {"edges beyond the largest double", {1.7e308, 0, 0}, {-1.7e308, 0, 0}, {0, 1.7e308, 0}, {0, 0, -1}},
    };
    for (const normal_case& c : cases) {
        float n[3];
        trifacet::facet_normal(c.a, c.b, c.c, n);
        for (int i = 0; i < 3; ++i) {
            // Exact equality: the expected components are floats too, already rounded.
            EXPECT_EQ(n[i], c.n[i]) << c.what << ", component " << i;
            // EXPECT_EQ takes -0 and 0 as equal, so the sign needs this check; a -0 would show up
            // as "-0" in a text format.
            EXPECT_FALSE(std::signbit(n[i]) && n[i] == 0) << c.what << ": -0 in component " << i;
        }
    }
}

TEST(FacetNormal, UnitAndRightHandedForRandomTriangles) {
    std::mt19937_64 rng(109);
    std::uniform_real_distribution<double> u(-1000, 1000);
    for (int i = 0; i < 100000; ++i) {
        const double a[3] = {u(rng), u(rng), u(rng)}, b[3] = {u(rng), u(rng), u(rng)}, c[3] = {u(rng), u(rng), u(rng)};
        float n[3];
        trifacet::facet_normal(a, b, c, n);
        // Computed in double, so that the tolerance has to cover only the rounding of the three
        // components to float.
        const double length = std::sqrt(double{n[0]} * n[0] + double{n[1]} * n[1] + double{n[2]} * n[2]);
        ASSERT_NEAR(length, 1.0, 1e-6);
        // The same side as the cross product of the edges, in long double.
        const long double e1[3] = {static_cast<long double>(b[0]) - a[0], static_cast<long double>(b[1]) - a[1],
                                   static_cast<long double>(b[2]) - a[2]};
        const long double e2[3] = {static_cast<long double>(c[0]) - a[0], static_cast<long double>(c[1]) - a[1],
                                   static_cast<long double>(c[2]) - a[2]};
        // The cross product e1 x e2, which points to the side from which a, b, c run
        // counter-clockwise.
        const long double x = e1[1] * e2[2] - e1[2] * e2[1], y = e1[2] * e2[0] - e1[0] * e2[2],
                          z = e1[0] * e2[1] - e1[1] * e2[0];
        // A positive dot product puts n on that side; a normal computed from the opposite winding
        // would give a negative one.
        ASSERT_GT(x * n[0] + y * n[1] + z * n[2], 0) << i;
    }
}

// ---------------------------------------------------------------------------
// OBJ's group names

std::string group(std::string_view layer) {
    // Room for the longest name first, then cut to the length that group_name returns.
    std::string out(trifacet::records::max_group, '\0');
    out.resize(trifacet::group_name(layer, out.data()));
    return out;
}

TEST(GroupName, Table) {
    // Each blank or control byte becomes one underscore and none are merged, so these names keep
    // their length; only the empty name grows, to "_". The last entry gives its length because a
    // plain literal would end at the zero byte, and "\x0b" is split from "c", which would
    // otherwise count as a hexadecimal digit.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"0", "0"},
        {"Roof 2", "Roof_2"},
        {"a\tb\x0b" "c", "a_b_c"},
        {"  two  blanks", "__two__blanks"},
        {"del\x7f", "del_"},
        {"T\xc3\xbcren", "T\xc3\xbcren"},  // UTF-8 as it is
        {"C:\\walls\\", "C:\\walls_"},     // a backslash at the end continues the line
        {"", "_"},
        {std::string_view("a\0b", 3), "a_b"},
    };
    for (const auto& [layer, name] : cases) EXPECT_EQ(group(layer), name) << layer;
}

TEST(GroupName, LongNamesAreCutAtACharacter) {
    const std::size_t most = trifacet::records::max_group;
    // Bytes beyond the limit are dropped without any mark.
    EXPECT_EQ(group(std::string(most + 10, 'x')), std::string(most, 'x'));
    // A two-byte character across the cut goes whole.
    const std::string name = std::string(most - 1, 'x') + "\xc3\xbc";
    // Only the first byte of the character would fit. Keeping it would leave broken UTF-8, so the
    // name ends one byte below the limit.
    EXPECT_EQ(group(name), std::string(most - 1, 'x'));
    // A name of exactly the limit is not cut.
    EXPECT_EQ(group(std::string(most, 'x')), std::string(most, 'x'));
}

// ---------------------------------------------------------------------------
// Face numbers

TEST(FaceNumbers, IndexAndCounterAsToChars) {
    std::mt19937_64 rng(113);
    char buf[32];
    for (int i = 0; i < 100000; ++i) {
        // The first thousand numbers run through one to three digits without gaps; after that the
        // random shift gives every length up to 20 digits.
        const std::uint64_t n = i < 1000 ? static_cast<std::uint64_t>(i) : rng() >> (rng() % 64);
        ASSERT_EQ(std::string(buf, trifacet::put_index(buf, n)), std::to_string(n));
    }
    // Each start leads to a particular carry: 99999997 becomes 100000000 at its first step,
    // growing by a digit, and the last start runs up to the largest 64-bit number.
    for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{99999997},
                                      std::uint64_t{18446744073709551000u}}) {
        trifacet::decimal_counter c(start);
        // The second condition ends the loop where n wraps. From 18446744073709551000 that happens
        // after 206 numbers, the last being 2^64 - 1.
        for (std::uint64_t n = start; n - start < 100000 && n >= start; n += 3, c.add(3))
            ASSERT_EQ(std::string(buf, c.put(buf)), std::to_string(n)) << start;
    }
}

TEST(FaceNumbers, TrailerAsEachFaceOnItsOwn) {
    // Numbers of one to seven digits.
    constexpr std::uint64_t triangles = 400000;
    // The two text formats whose faces are lines of vertex numbers.
    for (const trifacet::mesh_format f : {trifacet::mesh_format::off, trifacet::mesh_format::ply_ascii}) {
        trifacet::raw_writer trailer(trifacet::raw_writer::in_memory{}, std::size_t{1} << 20);
        trifacet::raw_writer faces(trifacet::raw_writer::in_memory{}, std::size_t{1} << 20);
        // One call writes the faces of all triangles for unmerged vertices, where triangle t has
        // the corners 3t, 3t + 1 and 3t + 2; the loop below spells out the same faces one at a
        // time.
        trifacet::put_trailer(f, triangles, trailer);
        for (std::uint64_t t = 0; t < triangles; ++t) trifacet::put_face(f, 3 * t, 3 * t + 1, 3 * t + 2, faces);
        // An ASSERT, since the memcmp after it would read past the shorter buffer if the sizes
        // differed.
        ASSERT_EQ(trailer.size(), faces.size());
        EXPECT_EQ(std::memcmp(trailer.data(), faces.data(), faces.size()), 0);
    }
}

// ---------------------------------------------------------------------------
// Merged vertices

TEST(VertexTable, NumbersInTheOrderFirstMet) {
    trifacet::vertex_table t;
    bool added = false;
    const double a[3] = {1, 2, 3}, b[3] = {1, 2, 4}, zero[3] = {0, 0, 0}, negative_zero[3] = {-0.0, 0, -0.0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double with_nan[3] = {nan, 0, 0};
    // Numbers start at 0, as the faces of PLY and OFF count them.
    EXPECT_EQ(t.number(a, added), 0u);
    EXPECT_TRUE(added);
    EXPECT_EQ(t.number(b, added), 1u);
    // A known corner gets its old number back, and added has to be set to false, not just left
    // alone: it was true from the call before.
    EXPECT_EQ(t.number(a, added), 0u);
    EXPECT_FALSE(added);
    // -0.0 is 0.0.
    EXPECT_EQ(t.number(negative_zero, added), 2u);
    // Here the negative zero came first and the positive one finds it, so both signs share one
    // number.
    EXPECT_EQ(t.number(zero, added), 2u);
    EXPECT_FALSE(added);
    // A NaN equals nothing, not even the same bits.
    EXPECT_EQ(t.number(with_nan, added), 3u);
    // Two calls with the same NaN corner give two vertices, each with its own number.
    EXPECT_EQ(t.number(with_nan, added), 4u);
    EXPECT_TRUE(added);
    EXPECT_EQ(t.number(b, added), 1u);
    // a, b, one zero and the two NaN corners.
    EXPECT_EQ(t.size(), 5u);
}

TEST(VertexTable, ManyCornersAgainstAMap) {
    // Far more than its first slots and a block: it grows, and finds each
    // corner again after. Half the corners are one of the last dozen met, as
    // neighbouring triangles share them: some still among the recent ones
    // it looks at first, some no longer.
    std::mt19937_64 rng(127);
    trifacet::vertex_table t;
    // The reference: a plain ordered map from a corner to its number. Its order would not work
    // with NaNs, and none are drawn here.
    std::map<std::tuple<double, double, double>, std::uint64_t> known;
    std::vector<std::array<double, 3>> met;
    for (int i = 0; i < 300000; ++i) {
        // 300 x 300 x 4 possible corners, few enough that fresh draws also repeat a corner met
        // long ago.
        std::array<double, 3> c = {static_cast<double>(rng() % 300), static_cast<double>(rng() % 300),
                                   static_cast<double>(rng() % 4) * 0.5};
        // Picks one of the last twelve entries of met; the size check keeps the index from
        // wrapping at the start. Repeats are appended to met as well, so the twelve need not be
        // distinct.
        if (met.size() >= 12 && rng() % 2 == 0) c = met[met.size() - 1 - static_cast<std::size_t>(rng() % 12)];
        met.push_back(c);
        bool added = false;
        const std::uint64_t n = t.number(c.data(), added);
        // known.size() is evaluated before the insertion, so a new corner gets the next free
        // number, while a known one keeps the entry it has.
        const auto [it, fresh] = known.emplace(std::make_tuple(c[0], c[1], c[2]), known.size());
        ASSERT_EQ(added, fresh) << i;
        ASSERT_EQ(n, it->second) << i;
    }
    EXPECT_EQ(t.size(), known.size());
}

// ---------------------------------------------------------------------------
// Headers

TEST(Headers, OfOneSizeWhateverTheCounts) {
    using trifacet::mesh_format;
    for (mesh_format f : {mesh_format::stl, mesh_format::ply, mesh_format::ply_ascii, mesh_format::off}) {
        // The size with zero counts is the measure. As it never varies here, a header with the
        // final counts can replace an earlier one without moving the data behind it.
        const std::size_t size = trifacet::header(f, {}).size();
        for (const trifacet::mesh_counts c : {trifacet::mesh_counts{3, 1}, trifacet::mesh_counts{2147483647, 2147483647},
                                             trifacet::mesh_counts{123456, 41152}})
            EXPECT_EQ(trifacet::header(f, c).size(), size) << static_cast<int>(f);
    }
    // 80 bytes and a 4-byte count; parse_stl expects its triangles to start right there.
    EXPECT_EQ(trifacet::header(mesh_format::stl, {}).size(), 84u);
    EXPECT_NE(trifacet::header(mesh_format::stl, {}).substr(0, 5), "solid");
    // OFF: counts one blank apart, then blanks.
    const std::string off = trifacet::header(mesh_format::off, {48, 16});
    EXPECT_EQ(off.substr(0, 12), "OFF\n48 16 0 ");
    // From the blank after "48 16 0" on there is nothing but blanks up to the very last byte, the
    // line end.
    EXPECT_EQ(off.find_first_not_of(' ', 11), off.size() - 1);
    // The padding has to leave room for two counts of 20 digits.
    EXPECT_EQ(trifacet::header(mesh_format::off, {~std::uint64_t{0}, ~std::uint64_t{0}}).size(), off.size());
    // Padded to ten characters, the width of 2147483647.
    EXPECT_NE(trifacet::header(mesh_format::ply, {9, 3}).find("element vertex 9         \n"), std::string::npos);
}

TEST(Headers, WhatEachFormatCanNumber) {
    using trifacet::mesh_format;
    // Binary STL holds its triangle count in 32 unsigned bits and lists no vertices.
    EXPECT_TRUE(trifacet::counts_fit(mesh_format::stl, {0, 0xffffffffu}));
    EXPECT_FALSE(trifacet::counts_fit(mesh_format::stl, {0, 0x100000000u}));
    EXPECT_TRUE(trifacet::counts_fit(mesh_format::ply, {0x7fffffffu, 0x7fffffffu}));
    // One face, but too many vertices: PLY's indices are signed 32-bit integers, and either count
    // alone can go over the limit.
    EXPECT_FALSE(trifacet::counts_fit(mesh_format::ply, {0x80000000u, 1}));
    EXPECT_FALSE(trifacet::counts_fit(mesh_format::ply_ascii, {3, 0x80000000u}));
    // OFF and OBJ write their numbers as text, so even the largest 64-bit counts pass.
    EXPECT_TRUE(trifacet::counts_fit(mesh_format::off, {~std::uint64_t{0}, ~std::uint64_t{0}}));
    EXPECT_TRUE(trifacet::counts_fit(mesh_format::obj, {~std::uint64_t{0}, ~std::uint64_t{0}}));
}

// ---------------------------------------------------------------------------
// The encoders on the driver's threads: the same bytes as one pass

// What one pass encodes: every kept face, with its layer.
struct encoding_sink {
    static constexpr bool wants_layer = true;
    // Both references belong to the caller and must outlive the sink.
    const trifacet::face_format& format;
    trifacet::raw_writer& out;

    // reduce_face gets f by reference and decides whether the face is kept. A face it drops writes
    // nothing, and take returns true all the same.
    bool take(trifacet::face& f, const trifacet::layer_line& line) {
        if (trifacet::reduce_face(f)) format.put(f, trifacet::layer_text({line.text, line.len}), out, nullptr);
        return true;
    }
};

// The sequential reference for the tests below: one reader, one sink and one writer, with no
// chunks to join. The flush has to come before the return, or what the writer still holds would be
// missing from bytes.
std::string encoded(const std::string& dxf, const trifacet::face_format& format) {
    std::string bytes;
    trifacet::line_reader in(dxf.data(), dxf.size());
    trifacet::raw_writer out(trifacet_test::append, &bytes, trifacet::raw_writer::max_reserve);
    encoding_sink sink{format, out};
    trifacet::convert_lines(in, -1, sink, nullptr);
    out.flush();
    return bytes;
}

// Faces on layers whose names change, of coordinates with few and many
// digits, without group 33 (running into the next face), a layer value of
// blanks and one of 79 characters.
std::string layered_faces(std::mt19937_64& rng, int faces) {
    // The draw below is modulo 5, so it has to change together with this list.
    static const char* const layers[] = {"0", "Roof 2", "  walls\t", "", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZA"};
    std::string s;
    for (int i = 0; i < faces; ++i) {
        s += "  0\n3DFACE\n  8\n";
        s += layers[rng() % 5];
        s += "\n";
        for (const char* code : {" 10", " 20", " 30", " 11", " 21", " 31", " 12", " 22", " 32", " 13", " 23"}) {
            char value[64];
            // Sevenths printed to 17 significant digits give long texts; the other branch gives
            // short ones. There the part after the point has no leading zeros, so 5 and 7 make
            // "5.7".
            if (rng() % 3 == 0) {
                std::snprintf(value, sizeof value, "%.17g", static_cast<double>(rng() % 100000) / 7.0);
            } else {
                std::snprintf(value, sizeof value, "%d.%d", static_cast<int>(rng() % 2000) - 1000, static_cast<int>(rng() % 1000));
            }
            s += std::string(code) + "\n" + value + "\n";
        }
        // About one face in nine ends without this group, so only the next face's "0" line, or the
        // end of the text, closes it.
        if (rng() % 9 != 0) s += " 33\n" + std::to_string(rng() % 3) + "\n";
    }
    return s;
}

TEST(FormatsOnThreads, EveryEncoderGivesTheBytesOfOnePass) {
    using trifacet::mesh_format;
    std::mt19937_64 rng(131);
    const std::string dxf = layered_faces(rng, 120);
    for (mesh_format f : {mesh_format::stl, mesh_format::stl_ascii, mesh_format::obj, mesh_format::ply,
                          mesh_format::ply_ascii, mesh_format::off}) {
        for (bool weld : {false, true}) {
            // Held by reference, and its address goes into the options below.
            const trifacet::face_format& format = trifacet::encoder_of(f, weld);
            const std::string expected = encoded(dxf, format);
            // Keeps the comparisons from passing on two empty outputs.
            ASSERT_FALSE(expected.empty());
            // Together with chunks, reading modes, formats and welding this makes 288 runs, which
            // is why the input has only 120 faces.
            for (unsigned threads : {0u, 1u, 3u, 8u}) {
                // Chunks of a byte without threads, where it costs least.
                for (std::size_t chunk : {threads == 0 ? std::size_t{1} : std::size_t{37}, std::size_t{100}, std::size_t{4096}}) {
                    for (bool stream : {false, true}) {
                        trifacet::parallel_options o;
                        o.threads = threads;
                        o.chunk = chunk;
                        o.format = &format;
                        std::string bytes;
                        // The -1 and the null pointer are the same as in encoded; both runs must
                        // be asked for the same conversion to give the same bytes.
                        const auto r = trifacet_test::convert_text_parallel(dxf, -1, o, stream, nullptr, bytes);
                        // The status comes first, so that a run that stopped early is reported as
                        // such and not as a difference in bytes.
                        ASSERT_EQ(r.result, trifacet::parallel_outcome::status::done);
                        ASSERT_EQ(bytes, expected) << "format " << static_cast<int>(f) << (weld ? " welded, " : ", ")
                                                   << threads << " threads, chunk " << chunk
                                                   << (stream ? ", stream" : ", file");
                    }
                }
            }
        }
    }
}

TEST(FormatsOnThreads, ChunksWhoseTextOutgrowsTheirRoom) {
    // Faces of short lines whose ASCII STL takes ten times their room: the
    // stitcher scans on where a chunk's room is full, to the same bytes.
    std::string dxf;
    // Each face takes 33 bytes and sets just one coordinate per corner: x of the first, y of the
    // second and z of the third. The remainders by 7 and 5 vary the corners from face to face.
    for (int i = 0; i < 3000; ++i)
        dxf += "0\n3DFACE\n8\n0\n10\n" + std::to_string(i % 7) + "\n21\n1\n32\n" + std::to_string(i % 5) + "\n33\n1\n";
    const trifacet::face_format& format = trifacet::encoder_of(trifacet::mesh_format::stl_ascii, false);
    const std::string expected = encoded(dxf, format);
    // Checks the premise: without output several times as long as the input, no chunk would run
    // out of room and the test would prove nothing.
    ASSERT_GT(expected.size(), 5 * dxf.size());
    for (bool stream : {false, true}) {
        trifacet::parallel_options o;
        o.threads = 3;
        // About 99000 bytes of input make some 25 chunks, so full ones are followed by others
        // whose text must still come in order.
        o.chunk = 4096;
        o.format = &format;
        std::string bytes;
        trifacet_test::convert_text_parallel(dxf, -1, o, stream, nullptr, bytes);
        ASSERT_EQ(bytes, expected) << (stream ? "stream" : "file");
    }
}

}  // namespace
