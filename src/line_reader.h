// The line reader: the input line by line exactly as fgets(str, 80, f) reads
// it, handed out in place from large blocks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "kernels.h"

namespace trifacet {

// Where a reader's bytes come from: a function that reads them (a stream's
// fread, say), or bytes in memory.
class input_source {
public:
    // Fills data[0, n) with what comes next, at least one byte before the end
    // of the input, and sets got; none means the end. Returns false when the
    // read failed.
    using source_fn = bool (*)(void* ctx, char* data, std::size_t n, std::size_t& got);

    explicit input_source(std::FILE* f);
    input_source(source_fn source, void* ctx) : source_(source), ctx_(ctx) {}
    // The bytes must outlive this.
    input_source(const char* data, std::size_t size) : data_(data), data_end_(data + size) {}

    // The next bytes into dst[0, n), as source_fn; false once a read failed.
    bool fill(char* dst, std::size_t n, std::size_t& got);

private:
    source_fn source_ = nullptr;
    void* ctx_ = nullptr;
    const char* data_ = nullptr;  // the input in memory: what is not read yet
    const char* data_end_ = nullptr;
};

// Up to and including the next LF but at most 79 characters; CR and every
// other byte (NUL and 0x1A included) are data.
class line_reader {
public:
    static constexpr std::size_t max_line = 79;
    static constexpr std::size_t default_block = std::size_t{1} << 20;

    // After every line, and before it, at least this many bytes can be read
    // (their values are unspecified), so that parsers may load whole words
    // around a line.
    static constexpr std::size_t padding = 64;
    static constexpr std::size_t padding_before = 16;

    using source_fn = input_source::source_fn;

    // Reads block bytes at a time from any source.
    explicit line_reader(input_source in, std::size_t block = default_block);
    // Reads from a stream opened in binary mode.
    explicit line_reader(std::FILE* f, std::size_t block = default_block)
        : line_reader(input_source(f), block) {}
    line_reader(source_fn source, void* ctx, std::size_t block = default_block)
        : line_reader(input_source(source, ctx), block) {}
    // The same through the caller's buffer of buffer_size(block) bytes,
    // which must outlive this: a reader that allocates nothing.
    static constexpr std::size_t buffer_size(std::size_t block) {
        return padding_before + max_line + (block < max_line ? max_line : block) + padding;
    }
    line_reader(input_source in, char* buffer, std::size_t block);
    // Reads an input that is in memory, through the same block buffer;
    // data must outlive this.
    line_reader(const char* data, std::size_t size, std::size_t block = default_block)
        : line_reader(input_source(data, size), block) {}

    // Reads the bytes [begin, end) in place, without a copy: padding_before
    // bytes before begin and padding bytes after end must be readable.
    struct padded_span {
        const char* begin;
        const char* end;
    };
    explicit line_reader(padded_span span);

    // Moves to the next line; false at the end of the input or once a read
    // has failed (str() is then no longer valid).
    bool next() {
        if (end_ - pos_ > static_cast<std::ptrdiff_t>(max_line)) {
            // A whole line is in hand; most lines end within 16 bytes.
            static_assert(16 <= max_line);
            if (const unsigned m = kernel::lf_mask16(pos_)) {
                take(pos_ + std::countr_zero(m) + 1);
                return true;
            }
            take(long_line_end(pos_));
            return true;
        }
        return next_slow();
    }

    // How many bytes of the input lie before the next line: the end of the
    // current line, counted from the start of the input.
    std::uint64_t tell() const { return base_offset_ + static_cast<std::uint64_t>(pos_ - base_); }

    const char* str() const { return line_; }
    const char* str_end() const { return line_ + len_; }
    std::size_t len() const { return len_; }
    // True once a read of the stream has failed.
    bool failed() const { return error_; }

    // For a scanner that takes lines straight from the bytes in hand: they
    // are [pos(), end()), with the padding around them, and resume() makes
    // [line, after) of them the current line and goes on after it.
    const char* pos() const { return pos_; }
    const char* end() const { return end_; }
    void resume(const char* line, const char* after) {
        line_ = line;
        len_ = static_cast<std::size_t>(after - line);
        pos_ = after;
    }

private:
    // The end of the line at p when p[0, 16) holds no LF and p[0, 80) can
    // be read.
    static const char* long_line_end(const char* p);

    void take(const char* after) { resume(pos_, after); }
    bool next_slow();

    input_source in_;
    std::unique_ptr<char[]> own_;  // the buffer, unless it is lent
    char* buf_ = nullptr;
    const char* base_ = nullptr;       // where the block's bytes begin
    std::uint64_t base_offset_ = 0;    // and their offset in the input
    std::size_t block_ = 0;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    const char* line_ = "";
    std::size_t len_ = 0;
    bool eof_ = false;
    bool error_ = false;
};

}  // namespace trifacet
