// The reader and the writer when the input or the output fails part way;
// gathered writes cut short; files beyond 4 GiB; blocks reserved ahead of a
// large output.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

#include "face.h"
#include "os.h"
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

TEST(FailedWrite, NothingMoreIsRead) {
    // After the first write fails, the conversion reads no further block.
    std::string text;
    for (int id = 1; id <= 40000; ++id) text += face_text(id);
    struct counted {
        const std::string& text;
        std::size_t pos = 0;
        static bool read(void* ctx, char* data, std::size_t n, std::size_t& got) {
            auto& c = *static_cast<counted*>(ctx);
            got = std::min(n, c.text.size() - c.pos);
            c.text.copy(data, got, c.pos);
            c.pos += got;
            return true;
        }
    } src{text};
    constexpr std::size_t block = 65536;
    trifacet::line_reader in(counted::read, &src, block);
    trifacet::raw_writer out([](void*, const char*, std::size_t) { return false; }, nullptr, block);
    trifacet::convert(in, -1, out, nullptr);
    EXPECT_FALSE(out.flush());
    EXPECT_LE(src.pos, 2 * block);
}

void ignore_signal(int) {}

TEST(GatheredWrite, AShortWriteResumesWhereItStopped) {
    // A writer interrupted while it waits for room in a pipe (as Ctrl-Z and
    // fg do) hears of a short write: the rest follows from where it
    // stopped, not from the start of the piece.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int capacity = fcntl(fds[0], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    std::vector<std::string> parts;
    std::string whole;
    for (int i = 0; i < 3; ++i) {
        std::string part(200000, '\0');
        for (std::size_t k = 0; k < part.size(); ++k) part[k] = static_cast<char>('a' + (k * 7 + i) % 26);
        parts.push_back(part);
        whole += part;
    }
    const trifacet::os::piece pieces[3] = {{parts[0].data(), parts[0].size()}, {parts[1].data(), parts[1].size()},
                                           {parts[2].data(), parts[2].size()}};
    struct sigaction quiet {}, before {};
    quiet.sa_handler = ignore_signal;  // no SA_RESTART: the write returns
    sigemptyset(&quiet.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &quiet, &before), 0);
    std::FILE* out = fdopen(fds[1], "wb");
    ASSERT_NE(out, nullptr);
    std::atomic<bool> ok{false};
    std::thread writer([&] {
        ok = trifacet::os::write_pieces(out, pieces, 3);
        std::fclose(out);
    });
    std::string got;
    char buf[4096];
    for (int round = 0; round < 4; ++round) {
        // Once the pipe is full the writer waits inside its write.
        int queued = 0;
        for (int wait = 0; wait < 4000 && queued < capacity; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(ioctl(fds[0], FIONREAD, &queued), 0);
        }
        ASSERT_EQ(queued, capacity) << "round " << round;
        pthread_kill(writer.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Room for part of the next write.
        for (int k = 0; k < 5; ++k) {
            const ssize_t n = read(fds[0], buf, sizeof buf);
            ASSERT_GT(n, 0);
            got.append(buf, static_cast<std::size_t>(n));
        }
    }
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    writer.join();
    close(fds[0]);
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_TRUE(ok.load());
    EXPECT_EQ(got.size(), whole.size());
    EXPECT_TRUE(got == whole);
}

std::uint64_t held_bytes(std::FILE* f) {
    struct stat s;
    return fstat(fileno(f), &s) == 0 ? static_cast<std::uint64_t>(s.st_blocks) * 512 : 0;
}

TEST(ReservedBlocks, AheadOfALargeOutputOnlyAndGivenBackAtItsEnd) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const std::string mib(std::size_t{1} << 20, '7');
    const trifacet::os::piece piece{mib.data(), mib.size()};
    // A small output: nothing reserved.
    ASSERT_TRUE(trifacet::os::write_pieces(f, &piece, 1));
    trifacet::os::reserve_ahead(f, mib.size());
    EXPECT_LE(held_bytes(f), 2 * mib.size());
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(trifacet::os::write_pieces(f, &piece, 1));
    std::uint64_t size = 0;
    ASSERT_TRUE(trifacet::os::regular_file_size(f, size));
    ASSERT_EQ(size, 9 * mib.size());
    trifacet::os::reserve_ahead(f, mib.size());
    if (held_bytes(f) < size + mib.size()) GTEST_SKIP() << "this file system reserves no blocks ahead";
    // Its size stays; the writes go on into the blocks reserved.
    ASSERT_TRUE(trifacet::os::regular_file_size(f, size));
    EXPECT_EQ(size, 9 * mib.size());
    ASSERT_TRUE(trifacet::os::write_pieces(f, &piece, 1));
    trifacet::os::release_reserved(f);
    ASSERT_TRUE(trifacet::os::regular_file_size(f, size));
    EXPECT_EQ(size, 10 * mib.size());
    EXPECT_LE(held_bytes(f), size + (std::uint64_t{256} << 10));
    std::string back(16, '\0');
    std::size_t got = 0;
    ASSERT_TRUE(trifacet::os::read_at(f, back.data(), back.size(), size - back.size(), got));
    EXPECT_EQ(back, std::string(16, '7'));
    std::fclose(f);
}

TEST(LargeFile, WritesAndReadsBeyondFourGiB) {
    // A sparse file of 5 GiB, written at its end and read at offsets beyond
    // 2 and 4 GiB: what 32-bit builds do with large inputs and outputs.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    constexpr std::uint64_t at = std::uint64_t{5} << 30;
    ASSERT_EQ(fseeko(f, static_cast<off_t>(at), SEEK_SET), 0);
    const std::string text = face_text(1);
    const trifacet::os::piece piece{text.data(), text.size()};
    ASSERT_TRUE(trifacet::os::write_pieces(f, &piece, 1));
    std::uint64_t size = 0;
    ASSERT_TRUE(trifacet::os::regular_file_size(f, size));
    EXPECT_EQ(size, at + text.size());
    std::string back(text.size(), '\0');
    std::size_t got = 0;
    ASSERT_TRUE(trifacet::os::read_at(f, back.data(), back.size(), at, got));
    EXPECT_EQ(got, text.size());
    EXPECT_EQ(back, text);
    ASSERT_TRUE(trifacet::os::read_at(f, back.data(), back.size(), (std::uint64_t{3} << 30) + 1, got));
    EXPECT_EQ(back, std::string(text.size(), '\0'));
    ASSERT_TRUE(trifacet::os::read_at(f, back.data(), back.size(), at + text.size() - 3, got));
    EXPECT_EQ(got, 3u);
    std::fclose(f);
}

}  // namespace
