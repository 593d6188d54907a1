// The group reader: pairs of lines of any length, code lines, line numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "group_reader.h"
#include "numbers.h"

namespace {

using trifacet::group_reader;

struct pair {
    int code;
    std::string value;
    bool operator==(const pair&) const = default;
    friend void PrintTo(const pair& p, std::ostream* os) { *os << p.code << "/" << p.value; }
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
    // Ten digits and more never wrap around in 32 bits: 4294967306 is 2^32
    // + 10, and 4294967296 is 2^32.
    for (const std::string line : {"4294967306", " 4294967306\r", "4294967306\t", "04294967306", "4294967296"})
        verify(line + "\nbig\n", {{2147483647, "big"}});
    verify("-4294967306\nbig\n", {{-2147483647, "big"}});
    verify("2147483647\nbig\n1000000000\nbig\n", {{2147483647, "big"}, {1000000000, "big"}});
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

// A source that gives the text up to fail_at bytes and then fails.
struct failing_text {
    std::string text;
    std::size_t fail_at;
    std::size_t pos = 0;

    static bool fill(void* ctx, char* data, std::size_t n, std::size_t& got) {
        auto& t = *static_cast<failing_text*>(ctx);
        got = 0;
        if (t.pos >= t.fail_at) return false;
        got = std::min(n, t.fail_at - t.pos);
        std::copy_n(t.text.data() + t.pos, got, data);
        t.pos += got;
        return true;
    }
};

TEST(GroupReader, FailedReadHandsOutNoCutLine) {
    // A read that fails after any byte: the pairs whose value line ends
    // before that byte, and not the piece of a line read before
    // the failure ("1234" of "1234.5625").
    const std::string text = "  0\r\n3DFACE\r\n 10\n1234.5625\n 33\n-7\n999\n" + std::string(12, 'c') + "\n  0\nEOF\n";
    for (std::size_t fail_at = 0; fail_at <= text.size(); ++fail_at) {
        std::vector<pair> expected;
        std::size_t at = 0;
        // A line ends at its LF, or at a CR: the bytes before the failure
        // show it whole once they hold that byte.
        const auto next_line = [&](std::size_t from) {
            const std::size_t e = text.find_first_of("\r\n", from);
            if (e == std::string::npos) return e;
            return text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n' ? e + 1 : e;
        };
        for (;;) {
            const std::size_t code_end = next_line(at);
            const std::size_t value_end = code_end == std::string::npos ? code_end : next_line(code_end + 1);
            if (value_end == std::string::npos || text.find_first_of("\r\n", code_end + 1) >= fail_at) break;
            std::string code = text.substr(at, code_end - at), value = text.substr(code_end + 1, value_end - code_end - 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
            expected.push_back({std::stoi(code), value});
            at = value_end + 1;
        }
        for (std::size_t block : {std::size_t{16}, std::size_t{17}, std::size_t{100}}) {
            failing_text src{text, fail_at};
            group_reader in(trifacet::input_source(failing_text::fill, &src), block);
            std::vector<pair> pairs;
            group_reader::result r;
            while ((r = in.next()) == group_reader::result::pair) pairs.push_back({in.code(), std::string(in.value_text())});
            EXPECT_EQ(r, group_reader::result::end) << "fail at " << fail_at << ", block " << block;
            EXPECT_EQ(pairs, expected) << "fail at " << fail_at << ", block " << block;
            EXPECT_TRUE(in.failed()) << "fail at " << fail_at;
        }
    }
}

TEST(GroupReader, LastValueWithoutLineFeedAfterABlockBoundary) {
    // The last value line, without LF, lies in a block read after others:
    // the bytes after it in the buffer are stale ones of the block before,
    // short lines of digits, which the word-at-a-time parsers must not take
    // as part of it.
    std::string digit_lines;
    for (int i = 0; i < 40; ++i) digit_lines += "77\n";
    for (std::size_t block = 16; block <= 48; ++block) {
        for (std::size_t filler = 0; filler < 2 * block; ++filler) {
            for (const bool coordinate : {false, true}) {
                const std::string text = "999\n" + std::string(filler, '7') + "\n" + digit_lines +
                                         (coordinate ? " 10\n1.5" : " 70\n5");
                group_reader in(trifacet::input_source(text.data(), text.size()), block);
                int last_code = 0;
                double x = 0;
                int flags = 0;
                while (in.next() == group_reader::result::pair) {
                    last_code = in.code();
                    if (last_code == 70) flags = trifacet::int16(in.value(), in.value_end());
                    if (last_code == 10) x = trifacet::coord_line(in.value(), in.value_line_end());
                }
                ASSERT_EQ(last_code, coordinate ? 10 : 70) << "block " << block << ", filler " << filler;
                if (coordinate) {
                    EXPECT_EQ(x, 1.5) << "block " << block << ", filler " << filler;
                } else {
                    EXPECT_EQ(flags, 5) << "block " << block << ", filler " << filler;
                }
            }
        }
    }
}

}  // namespace
