// The group reader: pairs of lines of any length, code lines, line numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "group_reader.h"

namespace {

using trifacet::group_reader;

struct pair {
    int code;
    std::string value;
    bool operator==(const pair&) const = default;
};

struct outcome {
    std::vector<pair> pairs;
    group_reader::result last;
    std::uint64_t line;  // of the last code line
};

outcome read_all(const std::string& text, std::size_t block) {
    group_reader in(trifacet::input_source(text.data(), text.size()), block);
    outcome o;
    for (;;) {
        o.last = in.next();
        o.line = in.code_line();
        if (o.last != group_reader::result::pair) break;
        o.pairs.push_back({in.code(), std::string(in.value_text())});
    }
    return o;
}

// In blocks small and large (that hold its longest line), so that lines
// end anywhere in a block.
void verify(const std::string& text, const std::vector<pair>& expected,
            group_reader::result last = group_reader::result::end) {
    std::size_t longest = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        longest = std::max(longest, end - at);
        at = end;
    }
    for (std::size_t block : {std::size_t{16}, std::size_t{17}, std::size_t{100}, std::size_t{1} << 20}) {
        if (block < longest) continue;
        const outcome o = read_all(text, block);
        EXPECT_EQ(o.pairs, expected) << "block " << block << ": " << text;
        EXPECT_EQ(o.last, last) << "block " << block << ": " << text;
    }
}

TEST(GroupReader, PairsOfAnyLineEnd) {
    verify("0\nSECTION\n2\nENTITIES\n", {{0, "SECTION"}, {2, "ENTITIES"}});
    verify("  0\r\nSECTION\r\n  8\r\nWalls \r\n", {{0, "SECTION"}, {8, "Walls "}});
    verify("10\n1.5", {{10, "1.5"}});               // the last value without LF
    verify("10\n1.5\n20\n", {{10, "1.5"}});         // a code line without its value
    verify("10\n1.5\n20", {{10, "1.5"}});
    verify("10\n\n20\n\r\n", {{10, ""}, {20, ""}});  // empty values
    verify("", {});
}

TEST(GroupReader, CodeLines) {
    verify(" 10\n1\n+8\nx\n-3\ny\n\t 70 \t\nz\n0000000000000000000000000000000000000000001\nw\n",
           {{10, "1"}, {8, "x"}, {-3, "y"}, {70, "z"}, {1, "w"}});
    verify("99999999999999999999\nbig\n", {{2147483647, "big"}});
    for (const std::string bad : {"10.5", "", "x", "1 0", "- 5", "+", "8a", "\r", "\x1a"}) {
        const outcome o = read_all("0\nSECTION\n" + bad + "\nvalue\n", 100);
        EXPECT_EQ(o.last, group_reader::result::bad_code) << bad;
        EXPECT_EQ(o.line, 3u) << bad;
        EXPECT_EQ(o.pairs, (std::vector<pair>{{0, "SECTION"}})) << bad;
    }
}

TEST(GroupReader, LongLinesAndLineNumbers) {
    // A value of 300 bytes is read whole where the block holds it, and by
    // its first block bytes where it does not; the pairing goes on after it.
    const std::string long_value(300, 'v');
    const std::string text = "1\n" + long_value + "\n10\n2.5\n";
    EXPECT_EQ(read_all(text, 1 << 20).pairs, (std::vector<pair>{{1, long_value}, {10, "2.5"}}));
    EXPECT_EQ(read_all(text, 100).pairs, (std::vector<pair>{{1, long_value.substr(0, 100)}, {10, "2.5"}}));
    // Code lines are counted from 1, whatever the line lengths.
    const outcome o = read_all(text + "oops\n1\n", 100);
    EXPECT_EQ(o.last, group_reader::result::bad_code);
    EXPECT_EQ(o.line, 5u);
}

}  // namespace
