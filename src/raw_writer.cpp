// The RAW writer: its buffer and the stream sink.
#include "raw_writer.h"

namespace trifacet {

namespace {

bool write_stream(void* ctx, const char* data, std::size_t n) {
    return std::fwrite(data, 1, n, static_cast<std::FILE*>(ctx)) == n;
}

}  // namespace

raw_writer::raw_writer(std::FILE* f, std::size_t block) : raw_writer(write_stream, f, block) {}

raw_writer::raw_writer(sink_fn sink, void* ctx, std::size_t block) : sink_(sink), ctx_(ctx) {
    if (block < max_reserve) block = max_reserve;
    buf_.reset(new char[block]);
    cur_ = buf_.get();
    cap_end_ = cur_ + block;
}

bool raw_writer::flush() {
    char* const base = buf_.get();
    if (!failed_ && cur_ != base) failed_ = !sink_(ctx_, base, static_cast<std::size_t>(cur_ - base));
    cur_ = base;
    return !failed_;
}

}  // namespace trifacet
