// The ordered writer: pieces held in order, written in one gathered write.
#include "parallel/ordered_writer.h"

#include <algorithm>
#include <cstring>

namespace trifacet::parallel {

ordered_writer::ordered_writer(raw_writer& out, chunk_supply& chunks, const tuning& t, os::piece* pieces,
                               std::size_t max_pieces, char* own_room)
    : out_(out), chunks_(chunks), slots_(t.slots), batch_bytes_(t.batch_bytes),
      batch_pieces_(std::min(t.batch_pieces, max_pieces)), pieces_(pieces), max_pieces_(std::min(max_pieces, memory::max_pieces)), own_(own_room),
      own_room_(t.own_room) {}

void ordered_writer::add(const char* data, std::size_t n, std::uint64_t triangles) {
    if (n == 0) return;
    if (n_ == max_pieces_) flush();
    triangles_[n_] = triangles;
    pieces_[n_++] = os::piece{data, n};
    bytes_ += n;
}

bool ordered_writer::own(void* ctx, const char* data, std::size_t n) {
    auto& w = *static_cast<ordered_writer*>(ctx);
    // What it holds goes first, the chunks' and its own, before the room is
    // used again.
    if (n > w.own_room_ - w.own_used_ || w.n_ == w.max_pieces_) w.flush();
    // The writer hands over whole faces: all that were put so far.
    const std::uint64_t triangles = w.own_triangles_;
    w.own_triangles_ = 0;
    if (n > w.own_room_) {
        if (!w.failed_) w.out_.append(data, n);
        w.failed_ = w.failed_ || w.out_.failed();
        if (w.failed_) {
            w.chunks_.stop();
        } else {
            w.written_triangles_ += triangles;
        }
        return !w.failed_;
    }
    char* const at = w.own_ + w.own_used_;
    std::memcpy(at, data, n);
    w.own_used_ += n;
    os::piece* const last = w.n_ > 0 ? &w.pieces_[w.n_ - 1] : nullptr;
    if (last && last->data + last->size == at) {
        last->size += n;
        w.triangles_[w.n_ - 1] += triangles;
    } else {
        w.triangles_[w.n_] = triangles;
        w.pieces_[w.n_++] = os::piece{at, n};
    }
    w.bytes_ += n;
    return !w.failed_;
}

void ordered_writer::retire(std::uint64_t upto) {
    retired_ = std::max(retired_, upto);
    if (n_ == 0 || bytes_ >= batch_bytes_ || n_ >= batch_pieces_) flush();
}

void ordered_writer::retire_now(std::uint64_t upto) {
    retired_ = std::max(retired_, upto);
    flush();
}

bool ordered_writer::flush() {
    if (n_ > 0 && !failed_) {
        // Each piece holds whole faces: those that went out count.
        const std::size_t whole = out_.append(pieces_, n_);
        for (std::size_t i = 0; i < whole; ++i) written_triangles_ += triangles_[i];
        if (out_.failed()) {
            failed_ = true;
            chunks_.stop();
        }
    }
    n_ = 0;
    bytes_ = 0;
    own_used_ = 0;
    if (retired_ > released_) {
        released_ = retired_;
        chunks_.release(released_);
    }
    return !failed_;
}

}  // namespace trifacet::parallel
