// The group reader's other forms: binary drawings with codes of one or two
// bytes and typed values, a byte order mark, and CR line ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "group_reader.h"

namespace {

using trifacet::group_reader;

const std::string sentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);

// Little-endian bytes of a value.
template <class T>
std::string le(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    std::string out;
    for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>(b[trifacet::little_endian ? i : sizeof(T) - 1 - i]);
    return out;
}
std::string code2(int c) { return le(static_cast<std::uint16_t>(c)); }
std::string str(const std::string& s) { return s + std::string(1, '\0'); }

struct pair {
    int code;
    std::string text;
    double real;
    std::int64_t integer;
    bool operator==(const pair&) const = default;
};

struct outcome {
    group_reader::format format;
    std::vector<pair> pairs;
    group_reader::result last;
    std::uint64_t offset;
};

outcome read_binary(const std::string& bytes, std::size_t block) {
    group_reader in(trifacet::input_source(bytes.data(), bytes.size()), block);
    outcome o;
    o.format = in.start();
    for (;;) {
        o.last = in.next_binary();
        o.offset = in.code_offset();
        if (o.last != group_reader::result::pair) break;
        const auto t = group_reader::type_of(in.code());
        pair p{in.code(), "", 0.0, 0};
        if (t == group_reader::value_type::text) p.text = std::string(in.binary_text());
        if (t == group_reader::value_type::real) p.real = in.binary_real();
        if (t != group_reader::value_type::text && t != group_reader::value_type::real &&
            t != group_reader::value_type::chunk)
            p.integer = in.binary_integer();
        o.pairs.push_back(p);
    }
    return o;
}

TEST(BinaryGroups, TwoByteCodesAndEveryType) {
    const std::string body = code2(0) + str("SECTION") + code2(10) + le(1.5) + code2(70) + le(std::int16_t{-2}) +
                             code2(90) + le(std::int32_t{-70000}) + code2(160) + le(std::int64_t{1} << 40) +
                             code2(290) + "\x01" + code2(310) + "\x03" + "abc" + code2(1071) +
                             le(std::int32_t{123456}) + code2(280) + le(std::int16_t{7}) + code2(8) + str("");
    const std::vector<pair> expected = {{0, "SECTION", 0, 0}, {10, "", 1.5, 0},   {70, "", 0, -2},
                                        {90, "", 0, -70000},  {160, "", 0, 1LL << 40}, {290, "", 0, 1},
                                        {310, "", 0, 0},      {1071, "", 0, 123456}, {280, "", 0, 7},
                                        {8, "", 0, 0}};
    for (const std::size_t block : {std::size_t{32}, std::size_t{33}, std::size_t{1} << 20}) {
        const outcome o = read_binary(sentinel + body, block);
        EXPECT_EQ(o.format, group_reader::format::binary);
        EXPECT_EQ(o.pairs, expected) << block;
        EXPECT_EQ(o.last, group_reader::result::end) << block;
    }
}

TEST(BinaryGroups, OneByteCodesWithTheEscape) {
    // R12: one byte, or 255 and two.
    const std::string body = std::string(1, '\0') + str("SECTION") + "\x0a" + le(-0.25) + "\xff" + code2(1040) +
                             le(3.0) + "\x46" + le(std::int16_t{64});
    const outcome o = read_binary(sentinel + body, 1 << 20);
    EXPECT_EQ(o.pairs, (std::vector<pair>{{0, "SECTION", 0, 0}, {10, "", -0.25, 0}, {1040, "", 3.0, 0},
                                           {70, "", 0, 64}}));
}

TEST(BinaryGroups, CutShortOrBroken) {
    const std::string start = sentinel + code2(0) + str("SECTION");
    // A value cut by the end: the pair is dropped, and the input ends.
    for (const std::string& tail : {code2(10) + "\x01\x02", code2(8) + "ab", std::string("\x0a"),
                                    code2(310) + "\x09" + "abc"}) {
        const outcome o = read_binary(start + tail, 64);
        EXPECT_EQ(o.pairs.size(), 1u);
        EXPECT_EQ(o.last, group_reader::result::end);
    }
    // A code outside every range: its offset from the start of the input.
    for (const int bad : {80, 150, 482, 998, 1072, 65535}) {
        const outcome o = read_binary(start + code2(10) + le(1.0) + code2(bad) + le(1.0), 32);
        EXPECT_EQ(o.last, group_reader::result::bad_code) << bad;
        EXPECT_EQ(o.offset, sentinel.size() + 10 + 10) << bad;
    }
    // A broken sentinel, where it breaks; its first words only.
    group_reader broken(trifacet::input_source("AutoCAD Binary DXF\n\x1a", 20));
    EXPECT_EQ(broken.start(), group_reader::format::broken_binary);
    EXPECT_EQ(broken.code_offset(), 18u);
}

// Every pair with its offset, the reals of codes 10 to 39 placed at their
// own slots (10 to 39); straight: after each of them, the usual reals that follow by
// usual_binary_reals(), whose last pair alone has its offset known (else 0).
std::vector<std::pair<pair, std::uint64_t>> read_binary_reals(const std::string& bytes, std::size_t block,
                                                              bool straight, group_reader::result& last) {
    // And 62, an integer, which only reals may give.
    const auto slot_of = [](int code) { return code >= 10 && code < 40 ? code - 10 : code == 62 ? 30 : -1; };
    group_reader in(trifacet::input_source(bytes.data(), bytes.size()), block);
    in.start();
    std::vector<std::pair<pair, std::uint64_t>> pairs;
    while ((last = in.next_binary()) == group_reader::result::pair) {
        const auto t = group_reader::type_of(in.code());
        pair p{in.code(), "", 0.0, 0};
        if (t == group_reader::value_type::text) p.text = std::string(in.binary_text());
        if (t == group_reader::value_type::real) p.real = in.binary_real();
        if (t == group_reader::value_type::int16) p.integer = in.binary_integer();
        pairs.push_back({p, in.code_offset()});
        if (!straight || t != group_reader::value_type::real || slot_of(in.code()) < 0) continue;
        const std::size_t before = pairs.size();
        in.usual_binary_reals(slot_of, [&](int slot, double v) { pairs.push_back({{slot == 30 ? 62 : slot + 10, "", v, 0}, 0}); });
        if (pairs.size() > before) {
            pairs.back().second = in.code_offset();
            EXPECT_EQ(in.code(), pairs.back().first.code);
            EXPECT_EQ(in.binary_real(), pairs.back().first.real);
        }
    }
    return pairs;
}

TEST(BinaryGroups, UsualRealsAsPairByPair) {
    // Faces of two-byte and of one-byte codes, then each pair that stops a
    // run: a code that is no real, a real not placed, one past 59, the
    // escape of one-byte codes, the end of the input within a real.
    for (const bool two : {true, false}) {
        const auto code = [two](int c) { return two ? code2(c) : std::string(1, static_cast<char>(c)); };
        std::string face = code(0) + str("3DFACE") + code(8) + str("0");
        for (int c : {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33}) face += code(c) + le(c * 1.25 - 7);
        std::string faces;
        for (int i = 0; i < 20; ++i) faces += face;
        const std::string head = sentinel + code(0) + str("SECTION") + code(2) + str("ENTITIES");
        const std::string escaped = two ? code2(20) : "\xff" + code2(20);
        const std::vector<std::string> drawings = {
            head + faces,
            head + faces + code(10) + le(1.5) + code(62) + le(std::int16_t{5}) + code(20) + le(2.5) + faces,
            head + faces + code(10) + le(1.5) + code(40) + le(3.0) + code(20) + le(2.5) + faces,
            head + faces + code(10) + le(1.5) + code2(1010) + le(3.0) + code(20) + le(2.5) + faces,
            head + faces + code(10) + le(1.5) + escaped + le(2.5) + code(30) + le(3.5) + faces,
            head + faces + code(10) + le(1.5) + code(20) + le(2.5).substr(0, 5),
        };
        for (std::size_t i = 0; i < drawings.size(); ++i) {
            for (std::size_t block : {std::size_t{32}, std::size_t{33}, std::size_t{100}, std::size_t{1} << 20}) {
                group_reader::result last_by_pairs, last_straight;
                const auto by_pairs = read_binary_reals(drawings[i], block, false, last_by_pairs);
                const auto straight = read_binary_reals(drawings[i], block, true, last_straight);
                ASSERT_EQ(straight.size(), by_pairs.size()) << "drawing " << i << ", block " << block;
                for (std::size_t k = 0; k < straight.size(); ++k) {
                    EXPECT_EQ(straight[k].first, by_pairs[k].first) << "pair " << k << ", block " << block;
                    if (straight[k].second != 0) {
                        EXPECT_EQ(straight[k].second, by_pairs[k].second) << "pair " << k << ", block " << block;
                    }
                }
                EXPECT_EQ(last_straight, last_by_pairs) << "drawing " << i << ", block " << block;
            }
        }
    }
}

TEST(BinaryGroups, StringsLongerThanABlock) {
    const std::string long_name(100, 'n');
    const std::string bytes = sentinel + code2(0) + str("SECTION") + code2(2) + str(long_name) + code2(10) + le(2.0);
    const outcome small = read_binary(bytes, 40);
    ASSERT_EQ(small.pairs.size(), 3u);
    EXPECT_EQ(small.pairs[1].text, long_name.substr(0, small.pairs[1].text.size()));
    EXPECT_LT(small.pairs[1].text.size(), long_name.size());
    EXPECT_EQ(small.pairs[2], (pair{10, "", 2.0, 0}));
    EXPECT_EQ(read_binary(bytes, 1 << 20).pairs[1].text, long_name);
}

std::vector<std::pair<int, std::string>> read_text(const std::string& text, std::size_t block) {
    group_reader in(trifacet::input_source(text.data(), text.size()), block);
    EXPECT_EQ(in.start(), group_reader::format::text);
    std::vector<std::pair<int, std::string>> out;
    while (in.next() == group_reader::result::pair) out.emplace_back(in.code(), std::string(in.value_text()));
    return out;
}

TEST(TextGroups, ByteOrderMarkAndLineEnds) {
    const std::vector<std::pair<int, std::string>> expected = {{0, "SECTION"}, {2, "ENTITIES"}, {10, "1.5"}};
    for (const std::size_t block : {std::size_t{32}, std::size_t{33}, std::size_t{1} << 20}) {
        EXPECT_EQ(read_text("\xef\xbb\xbf  0\nSECTION\n  2\nENTITIES\n 10\n1.5\n", block), expected);
        // A CR alone ends a line, as LF and CR LF do, mixed too.
        EXPECT_EQ(read_text("  0\rSECTION\r  2\rENTITIES\r 10\r1.5\r", block), expected);
        EXPECT_EQ(read_text("\xef\xbb\xbf  0\rSECTION\r\n  2\nENTITIES\r 10\r\n1.5", block), expected);
        // CR CR LF: a line ended by a CR, then an empty one.
        EXPECT_EQ(read_text("  0\r\r\n  8\r\rx\r\n", block),
                  (std::vector<std::pair<int, std::string>>{{0, ""}, {8, ""}}));
    }
    // A byte order mark only at the start.
    group_reader in(trifacet::input_source("  0\n\xef\xbb\xbfx\n", 10));
    in.start();
    ASSERT_EQ(in.next(), group_reader::result::pair);
    EXPECT_EQ(in.value_text(), "\xef\xbb\xbfx");
}

TEST(TextGroups, CrAtTheEndOfABlock) {
    // A CR as the last byte in hand may be the first of a CR LF.
    std::string text;
    for (int i = 0; i < 40; ++i) text += " 10\r\n" + std::to_string(i) + ".25\r\n";
    for (std::size_t block = 32; block < 48; ++block) {
        const auto pairs = read_text(text, block);
        ASSERT_EQ(pairs.size(), 40u) << block;
        for (int i = 0; i < 40; ++i) EXPECT_EQ(pairs[static_cast<std::size_t>(i)].second, std::to_string(i) + ".25");
    }
}

}  // namespace
