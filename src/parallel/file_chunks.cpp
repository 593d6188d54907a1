// A file's chunks: where each one's lines begin and end, read by pread.
#include "parallel/file_chunks.h"

#include <algorithm>
#include <cstring>

#include "parallel/line_feeds.h"

namespace trifacet::parallel {

namespace {

// The next piece past the bytes held, into the chunk's room.
bool read_piece(const file_input& in, const tuning& t, chunk_bytes& b) {
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>({t.piece, b.room - b.held, in.size - b.held_end()}));
    if (n == 0 || !in.read(b.data + b.held, n, b.held_end())) return false;
    b.held += n;
    return true;
}

// After the first line feed at or after nominal, or the end of the input;
// where neither lies within the chunk's room, after its last line feed
// before nominal.
std::uint64_t scan_end(const file_input& in, const tuning& t, chunk_bytes& b, std::uint64_t nominal) {
    for (std::uint64_t at = nominal;;) {
        const char* p = b.from(at);
        if (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(b.held_end() - at)))
            return at + static_cast<std::uint64_t>(static_cast<const char*>(lf) - p) + 1;
        at = b.held_end();
        if (at == in.size) return at;
        if (!read_piece(in, t, b)) break;
    }
    const std::size_t lf = last_lf(b.from(b.start), static_cast<std::size_t>(nominal - b.start));
    return lf == no_lf ? b.start : b.start + lf + 1;
}

}  // namespace

std::uint64_t file_chunks(std::uint64_t size, const tuning& t) { return size == 0 ? 0 : (size - 1) / t.chunk + 1; }

void read_file_chunk(const file_input& in, const tuning& t, std::uint64_t k, chunk_bytes& b) {
    const std::uint64_t c = t.chunk;
    b.clear_padding();
    b.at = k == 0 ? 0 : k * c - 1;
    b.held = 0;
    b.start = b.end = b.at;
    b.failed = false;
    const std::uint64_t nominal = std::min(in.size, (k + 1) * c - 1);
    // Its bytes and the first piece past them in one read: most chunks end
    // there, and most last faces too.
    const auto first = static_cast<std::size_t>(std::min(in.size, nominal + t.piece) - b.at);
    if (!in.read(b.data, first, b.at)) {
        b.failed = true;
        return;
    }
    b.held = first;
    if (k > 0) {
        const void* lf = std::memchr(b.data, '\n', static_cast<std::size_t>(nominal - b.at));
        if (!lf) {
            // No line starts in it: the chunk before reads it.
            b.start = b.end = nominal;
            return;
        }
        b.start = b.at + static_cast<std::uint64_t>(static_cast<const char*>(lf) - b.data) + 1;
    }
    b.end = scan_end(in, t, b, nominal);
}

bool read_on(const file_input& in, chunk_bytes& b) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(b.room - b.held, in.size - b.held_end()));
    if (n == 0 || !in.read(b.data + b.held, n, b.held_end())) return false;
    b.held += n;
    return true;
}

}  // namespace trifacet::parallel
