// The group reader's other forms: binary drawings with codes of one or two
// bytes and typed values, a byte order mark, and CR line ends.
#include <gtest/gtest.h>

#include <cstring>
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
