// The reader and the writer when the input or the output fails part way.
#include <gtest/gtest.h>

#include <string>

#include "face.h"
#include "string_sink.h"

namespace {

using trifacet_test::append;

// A face whose every value, cut anywhere, reads as another number.
std::string face_text(int id) {
    const std::string v = std::to_string(id) + ".625";
    return "  0\n3DFACE\n  8\n0\n 10\n" + v + "\n 20\n-12.5\n 30\n1.75\n 11\n2.25\n 21\n" + v +
           "\n 31\n-3.125\n 12\n4.375\n 22\n5.5\n 32\n" + v + "\n 13\n-6.875\n 23\n7.0625\n 33\n" + v + "\n";
}

std::string convert_all(trifacet::line_reader& in) {
    std::string raw;
    trifacet::raw_writer out(append, &raw);
    trifacet::convert(in, -1, out, nullptr);
    out.flush();
    return raw;
}

// Gives the text up to cut, then fails: the failing read hands over
// partial bytes first, or none.
struct failing_source {
    const std::string& text;
    std::size_t cut;
    bool partial;
    std::size_t pos = 0;

    static bool read(void* ctx, char* data, std::size_t n, std::size_t& got) {
        auto& s = *static_cast<failing_source*>(ctx);
        if (s.pos + n <= s.cut) {
            text_to(s, data, n, got);
            return true;
        }
        got = 0;
        if (s.partial) text_to(s, data, s.cut - s.pos, got);
        return false;
    }
    static void text_to(failing_source& s, char* data, std::size_t n, std::size_t& got) {
        s.text.copy(data, n, s.pos);
        s.pos += n;
        got = n;
    }
};

TEST(FailedRead, HandsOutOnlyTheLinesReadWhole) {
    std::string text;
    for (int id = 1; id <= 6; ++id) text += face_text(id * 111);
    for (std::size_t block : {std::size_t{79}, std::size_t{100}, std::size_t{256}}) {
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            for (bool partial : {false, true}) {
                failing_source src{text, cut, partial};
                trifacet::line_reader in(failing_source::read, &src, block);
                const std::string raw = convert_all(in);
                ASSERT_TRUE(in.failed() || cut == text.size()) << "cut at " << cut;
                ASSERT_FALSE(in.next());
                // Of the bytes that arrived before the read failed, the
                // lines whole are all that is read: a value line cut short
                // is no line.
                const std::size_t lf = src.pos == 0 ? std::string::npos : text.rfind('\n', src.pos - 1);
                const std::string before = lf == std::string::npos ? "" : text.substr(0, lf + 1);
                trifacet::line_reader expected_in(before.data(), before.size(), 4096);
                ASSERT_EQ(raw, convert_all(expected_in))
                    << "block " << block << ", cut at " << cut << ", " << src.pos << " bytes arrived";
            }
        }
    }
}

// A sink whose nth write fails; the writes before and after succeed.
struct failing_sink {
    std::string got;
    int calls = 0;
    int fails_at;

    static bool write(void* ctx, const char* data, std::size_t n) {
        auto& s = *static_cast<failing_sink*>(ctx);
        if (++s.calls == s.fails_at) return false;
        s.got.append(data, n);
        return true;
    }
};

TEST(FailedWrite, LaterWritesLeaveNoHole) {
    std::string text;
    for (int id = 1; id <= 2000; ++id) text += face_text(id);
    trifacet::line_reader whole_in(text.data(), text.size());
    const std::string full = convert_all(whole_in);
    ASSERT_GT(full.size(), 4 * trifacet::raw_writer::max_reserve);
    for (int fails_at : {1, 2, 3}) {
        failing_sink sink{{}, 0, fails_at};
        bool flushed;
        {
            trifacet::line_reader in(text.data(), text.size());
            trifacet::raw_writer out(failing_sink::write, &sink, trifacet::raw_writer::max_reserve);
            trifacet::convert(in, -1, out, nullptr);
            flushed = out.flush();
            // And it stays failed.
            EXPECT_FALSE(out.flush());
        }
        EXPECT_FALSE(flushed) << "write " << fails_at;
        // What reached the file is the start of the result and nothing after
        // the failed block.
        EXPECT_EQ(sink.got, full.substr(0, sink.got.size())) << "write " << fails_at;
    }
}

}  // namespace
