// The RAW writer: its buffer and the stream sink.
#include "raw_writer.h"

#include <cstring>

namespace trifacet {

// Bytes collect between base_ and cur_. When room runs short, a writer with a sink hands them over
// and starts the buffer again, while one without a sink moves them to a larger buffer. A failed
// write sets failed_, which nothing here clears, so later bytes are dropped.
bool raw_writer::write_stream(void* stream, const char* data, std::size_t n) {
    return std::fwrite(data, 1, n, static_cast<std::FILE*>(stream)) == n;
}

bool raw_writer::gather_stream(void* stream, const piece* pieces, std::size_t n) {
    return os::write_pieces(static_cast<std::FILE*>(stream), pieces, n);
}

raw_writer::raw_writer(std::FILE* f, std::size_t block) : raw_writer(write_stream, f, block) { gather_ = gather_stream; }

raw_writer::raw_writer(sink_fn sink, void* ctx, std::size_t block) : sink_(sink), ctx_(ctx) {
    // An emptied buffer must hold the largest reserve().
    if (block < max_reserve) block = max_reserve;
    own_.reset(new char[block]);
    base_ = cur_ = own_.get();
    cap_end_ = cur_ + block;
}

raw_writer::raw_writer(sink_fn sink, gather_fn gather, void* ctx, std::size_t block) : raw_writer(sink, ctx, block) {
    gather_ = gather;
}

raw_writer::raw_writer(in_memory, std::size_t block) : raw_writer(static_cast<sink_fn>(nullptr), nullptr, block) {}

// Doubling is enough: a capacity of at least 8192 gains at least 8192 free bytes, the most one
// reserve() may ask.
void raw_writer::make_room() {
    if (sink_) {
        flush();
        return;
    }
    // In memory: twice the room, what is written kept.
    reserve_memory(static_cast<std::size_t>(cap_end_ - base_) * 2);
}

void raw_writer::reserve_memory(std::size_t cap) {
    if (cap <= static_cast<std::size_t>(cap_end_ - base_)) return;
    const std::size_t used = size();
    std::unique_ptr<char[]> bigger(new char[cap]);
    // Copied before own_ is replaced, since base_ may point into the old buffer; lent memory is
    // not freed.
    std::memcpy(bigger.get(), base_, used);
    own_ = std::move(bigger);
    base_ = own_.get();
    cur_ = base_ + used;
    cap_end_ = base_ + cap;
}

void raw_writer::use_memory(char* mem, std::size_t cap) {
    own_.reset();
    base_ = cur_ = mem;
    cap_end_ = mem + cap;
}

bool raw_writer::flush() {
    if (!sink_) return true;
    if (!failed_ && cur_ != base_) failed_ = !sink_(ctx_, base_, static_cast<std::size_t>(cur_ - base_));
    // Emptied even after a failure, so that callers can go on reserving.
    cur_ = base_;
    return !failed_;
}

std::size_t raw_writer::append(const piece* pieces, std::size_t n) {
    // Buffered bytes come earlier in the output, so they go first.
    flush();
    if (failed_) return 0;
    if (gather_) {
        failed_ = !gather_(ctx_, pieces, n);
        return failed_ ? 0 : n;
    }
    std::size_t i = 0;
    for (; i < n; ++i)
        if (pieces[i].size && !sink_(ctx_, pieces[i].data, pieces[i].size)) {
            failed_ = true;
            break;
        }
    // If the third piece fails, i is 2; empty pieces count as written.
    return i;
}

}  // namespace trifacet
