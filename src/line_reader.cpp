// The line reader: block reads and the lines near the end of a block.
#include "line_reader.h"

#include <cstring>

namespace trifacet {

namespace {

bool read_stream(void* ctx, char* data, std::size_t n, std::size_t& got) {
    auto* const f = static_cast<std::FILE*>(ctx);
    got = std::fread(data, 1, n, f);
    return std::ferror(f) == 0;
}

}  // namespace

input_source::input_source(std::FILE* f) : input_source(read_stream, f) {}

bool input_source::fill(char* dst, std::size_t n, std::size_t& got) {
    if (source_) return source_(ctx_, dst, n, got);
    const auto left = static_cast<std::size_t>(data_end_ - data_);
    got = left < n ? left : n;
    if (got) std::memcpy(dst, data_, got);
    data_ += got;
    return true;
}

line_reader::line_reader(input_source in, std::size_t block)
    : in_(in), block_(block < max_line ? max_line : block) {
    // Room in front of the block for the unfinished tail of the last one,
    // and padding on both sides: parsers read whole words around a line.
    own_.reset(new char[buffer_size(block_)]());
    buf_ = own_.get();
    base_ = pos_ = end_ = buf_ + padding_before;
}

line_reader::line_reader(input_source in, char* buffer, std::size_t block)
    : in_(in), block_(block < max_line ? max_line : block) {
    std::memset(buffer, 0, buffer_size(block_));
    buf_ = buffer;
    base_ = pos_ = end_ = buf_ + padding_before;
}

line_reader::line_reader(padded_span span) : in_(span.begin, 0), block_(0) {
    base_ = pos_ = span.begin;
    end_ = span.end;
    eof_ = true;
}

const char* line_reader::long_line_end(const char* p) {
    for (std::size_t i = 16; i < max_line; i += 16) {
        if (const unsigned m = kernel::lf_mask16(p + i)) {
            const std::size_t lf = i + static_cast<std::size_t>(std::countr_zero(m));
            return p + (lf < max_line ? lf + 1 : max_line);
        }
    }
    return p + max_line;  // the next 79 characters of a long line
}

// Near the end of the data in hand: find the line with memchr, reading more
// of the input when needed.
bool line_reader::next_slow() {
    for (;;) {
        const std::size_t avail = static_cast<std::size_t>(end_ - pos_);
        const std::size_t n = avail < max_line ? avail : max_line;
        if (const void* nl = std::memchr(pos_, '\n', n)) {
            take(static_cast<const char*>(nl) + 1);
            break;
        }
        if (n == max_line) {
            take(pos_ + max_line);
            break;
        }
        if (eof_) {
            // A failed read yields no line, as fgets gives none; a last line
            // without LF is handed out whole.
            if (avail == 0 || error_) {
                pos_ = end_;  // and so for every later call
                return false;
            }
            take(end_);
            break;
        }
        // Fewer than 79 bytes and no LF left: keep them and read on.
        char* base = buf_ + padding_before;
        base_offset_ += static_cast<std::uint64_t>(pos_ - base_);
        base_ = base;
        std::memmove(base, pos_, avail);
        std::size_t got = 0;
        if (!in_.fill(base + avail, block_, got)) error_ = true;
        // A source may give fewer bytes than asked and more later: the end
        // is a read that gives none.
        eof_ = error_ || got == 0;
        pos_ = base;
        end_ = base + avail + got;
    }
    return true;
}

}  // namespace trifacet
