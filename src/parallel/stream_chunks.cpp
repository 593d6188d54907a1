// A stream's chunks: read until full, cut after their last line feed.
#include "parallel/stream_chunks.h"

#include <algorithm>
#include <cstring>

#include "parallel/line_feeds.h"

namespace trifacet::parallel {

bool stream_chunks::fill(chunk_bytes& b) {
    b.clear_padding();
    b.at = offset_;
    b.failed = false;
    std::memcpy(b.data, carry_, carried_);
    std::size_t len = carried_;
    // Its size, and then on by pieces to a line feed, within the room:
    // tiny chunks would cost more than they give.
    const std::size_t size = size_ ? std::min(t_.chunk, size_->load(std::memory_order_relaxed)) : t_.chunk;
    std::size_t want = carried_ + size;  // carried_ <= reach
    bool last = false;
    bool has_lf = false;  // (what is carried holds none)
    while (len < want) {
        std::size_t got = 0;
        if (!in_.fill(b.data + len, want - len, got)) {
            b.failed = true;
            last = true;
            break;
        }
        // As the line reader has it: a source may give fewer bytes than
        // asked; the end is a read that gives none.
        if (got == 0) {
            last = true;
            break;
        }
        has_lf = has_lf || std::memchr(b.data + len, '\n', got) != nullptr;
        len += got;
        if (len == want && !has_lf && want < b.room) want = std::min(b.room, want + t_.piece);
    }
    std::size_t first = 0;  // where its scan's range begins
    if (mid_line_) {
        const void* lf = has_lf ? std::memchr(b.data, '\n', len) : nullptr;
        first = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - b.data) + 1 : len;
    }
    b.start = b.at + first;
    b.held = len;
    carried_ = 0;
    if (last) {
        b.end = b.failed ? b.start : b.at + len;
        mid_line_ = false;
    } else {
        const std::size_t lf = has_lf ? last_lf(b.data, len) : no_lf;
        if (lf == no_lf || lf + 1 < first) {
            // All of it lies inside one line.
            b.end = b.start = b.at;
            mid_line_ = true;
        } else {
            b.end = b.at + lf + 1;
            const std::size_t tail = len - (lf + 1);
            mid_line_ = tail > t_.reach;
            if (!mid_line_) {
                std::memcpy(carry_, b.data + lf + 1, tail);
                carried_ = tail;
                b.held = lf + 1;
            }
        }
    }
    offset_ += b.held;
    return last;
}

}  // namespace trifacet::parallel
