// The group reader: whole lines from block reads, and the code lines.
#include "group_reader.h"

#include <bit>
#include <climits>
#include <cstring>

#include "numbers.h"

namespace trifacet {

bool parse_group_code(const char* s, const char* e, int& code) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (s < e && blank(*s)) ++s;
    while (e > s && blank(e[-1])) --e;
    bool neg = false;
    if (s < e && (*s == '+' || *s == '-')) neg = *s++ == '-';
    if (s == e) return false;
    long long v = 0;
    for (; s < e; ++s) {
        if (!is_digit(*s)) return false;
        if (v <= INT_MAX) v = v * 10 + (*s - '0');
    }
    if (v > INT_MAX) v = INT_MAX;
    code = static_cast<int>(neg ? -v : v);
    return true;
}

group_reader::group_reader(input_source in, std::size_t block)
    : in_(in), block_(block < 16 ? 16 : block) {
    // Padding on both sides, as the line reader has it: the coordinate
    // parsers read whole words around a line.
    buf_.reset(new char[line_reader::padding_before + block_ + line_reader::padding]());
    base_ = buf_.get() + line_reader::padding_before;
    pos_ = end_ = base_;
}

// Keeps the unfinished line, reads on after it; false when it fills the
// whole block already.
bool group_reader::refill() {
    if (skipping_) pos_ = end_;  // the rest of a long line is of no use
    const auto tail = static_cast<std::size_t>(end_ - pos_);
    if (tail >= block_) return false;
    std::memmove(base_, pos_, tail);
    std::size_t got = 0;
    if (!in_.fill(base_ + tail, block_ - tail, got)) error_ = true;
    eof_ = error_ || got == 0;
    pos_ = base_;
    end_ = base_ + tail + got;
    return true;
}

bool group_reader::next_line(const char*& s, const char*& e) {
    for (;;) {
        const char* lf = nullptr;
        const auto avail = end_ - pos_;
        if (avail >= 16) {
            // Most lines end within 16 bytes.
            const unsigned m = kernel::lf_mask16(pos_);
            lf = m ? pos_ + std::countr_zero(m)
                   : static_cast<const char*>(std::memchr(pos_ + 16, '\n', static_cast<std::size_t>(avail - 16)));
        } else if (avail > 0) {
            lf = static_cast<const char*>(std::memchr(pos_, '\n', static_cast<std::size_t>(avail)));
        }
        if (lf) {
            s = pos_;
            e = pos_ = lf + 1;
            if (skipping_) {
                skipping_ = false;
                continue;
            }
            return true;
        }
        if (eof_) {
            // A failed read yields no line; a last line without LF is whole.
            const bool last = pos_ != end_ && !error_ && !skipping_;
            s = pos_;
            e = pos_ = end_;
            skipping_ = false;
            return last;
        }
        if (!refill()) {
            // A line longer than the block: its first block bytes.
            s = pos_;
            e = pos_ = end_;
            skipping_ = true;
            return true;
        }
    }
}

bool group_reader::code_of(const char* s, const char* e) {
    const char* const end = text_end(s, e);
    if (parse_group_code(s, end, code_)) return true;
    bad_ = std::string_view(s, static_cast<std::size_t>(end - s));
    return false;
}

}  // namespace trifacet
