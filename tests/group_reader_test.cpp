// The group reader: pairs of lines of any length, code lines, line numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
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

// What a reading of reals records of each pair: its code, its value (a
// real by its bits), and where its code line stands (0: not known).
struct real_pair {
    int code;
    std::string value;
    std::uint64_t line, start;
    bool operator==(const real_pair&) const = default;
    friend void PrintTo(const real_pair& p, std::ostream* os) {
        *os << p.code << "/" << p.value << " at line " << p.line << ", byte " << p.start;
    }
};

std::string bits(double v) { return std::to_string(std::bit_cast<std::uint64_t>(v)); }

// Codes 10 to 39 are reals here, to their own slots.
int real_slot(int code) { return code >= 10 && code < 40 ? code - 10 : -1; }

// Every pair, the reals by value_coord(); straight: after each real, the
// usual reals that follow by usual_reals().
std::vector<real_pair> read_reals(const std::string& text, std::size_t block, bool straight,
                                  group_reader::result& last) {
    group_reader in(trifacet::input_source(text.data(), text.size()), block);
    std::vector<real_pair> pairs;
    while ((last = in.next()) == group_reader::result::pair) {
        if (real_slot(in.code()) < 0) {
            pairs.push_back({in.code(), std::string(in.value_text()), in.code_line(), in.code_start()});
            continue;
        }
        pairs.push_back({in.code(), bits(in.value_coord()), in.code_line(), in.code_start()});
        if (!straight) continue;
        const std::size_t before = pairs.size();
        in.usual_reals(real_slot, [&](int slot, double v) { pairs.push_back({slot + 10, bits(v), 0, 0}); });
        if (pairs.size() > before) {
            // The last of them is where the reader stands.
            pairs.back().line = in.code_line();
            pairs.back().start = in.code_start();
            EXPECT_EQ(bits(trifacet::coord_line(in.value(), in.value_line_end())), pairs.back().value);
        }
    }
    return pairs;
}

TEST(GroupReader, UsualRealsAsPairByPair) {
    // Faces as drawings write them, then every kind of pair that stops the
    // run: another code line, an unusual number, a code that is no real, a
    // code line in another form, a bad code, the end of the input.
    std::string face;
    for (const char* c : {"10", "20", "30", "11", "21", "31", "12", "22", "32", "13", "23", "33"})
        face += std::string(" ") + c + "\n" + std::to_string(std::stoi(c) * 1.25 - 7) + "\n";
    std::string usual;
    for (int i = 0; i < 30; ++i) usual += "  0\n3DFACE\n  8\n0\n" + face;
    std::string crlf;
    for (char ch : usual) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const std::vector<std::string> texts = {
        usual,
        crlf,
        usual + " 10\n1.5\n 20\n123456789012345678\n 30\n2\n 11\n1e5\n 21\n 7\n 31\n-.5\n 12\n+3.\n" + usual,
        usual + " 10\n1.5\n 62\n5\n 20\n2.5\n 40\n3\n 30\n1\n10\n4\n 11\n6\n" + usual,
        // Twice, so that the code that is no real is the one known to follow.
        usual + " 10\n1.5\n 20\n2.5\n 40\n3\n 10\n1.5\n 20\n2.5\n 40\n3\n" + usual,
        usual + " 10\n1.5\n 20\n2.5\n 30\n1x\n" + usual,
        usual + " 10\n1.5\n 2x\n2.5\n" + usual,
        usual + " 10\n1.5\n 20\n2.5\n 30\n3.5",
        usual.substr(0, usual.size() - 9),
    };
    for (const std::string& text : texts) {
        for (std::size_t block : {std::size_t{64}, std::size_t{100}, std::size_t{1000}, std::size_t{1} << 20}) {
            group_reader::result last_by_pairs, last_straight;
            const std::vector<real_pair> by_pairs = read_reals(text, block, false, last_by_pairs);
            const std::vector<real_pair> straight = read_reals(text, block, true, last_straight);
            ASSERT_EQ(straight.size(), by_pairs.size()) << "block " << block;
            for (std::size_t i = 0; i < straight.size(); ++i) {
                real_pair p = by_pairs[i];
                if (straight[i].line == 0) p.line = p.start = 0;
                ASSERT_EQ(straight[i], p) << "pair " << i << ", block " << block;
            }
            EXPECT_EQ(last_straight, last_by_pairs) << "block " << block;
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
