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
    : in_(in), block_(block < 32 ? 32 : block) {
    // Padding on both sides, as the line reader has it: the coordinate
    // parsers read whole words around a line.
    // (One memset: a sanitizer sees it as one write, not a million.)
    const std::size_t size = line_reader::padding_before + block_ + line_reader::padding;
    buf_.reset(new char[size]);
    std::memset(buf_.get(), 0, size);
    base_ = buf_.get() + line_reader::padding_before;
    pos_ = end_ = base_;
}

group_reader::group_reader(input_source in, char* buffer, std::size_t block, std::uint64_t offset)
    : in_(in), block_(block < 32 ? 32 : block) {
    // Only the padding before is cleared: the bytes after what is read are
    // never taken for data.
    std::memset(buffer, 0, line_reader::padding_before);
    base_ = buffer + line_reader::padding_before;
    pos_ = end_ = base_;
    base_offset_ = offset;
}

group_reader::group_reader(line_reader::padded_span span, std::uint64_t offset)
    : in_(span.begin, 0), block_(static_cast<std::size_t>(span.end - span.begin) + 32) {
    base_ = const_cast<char*>(span.begin);  // never written: nothing is read into it
    pos_ = span.begin;
    end_ = span.end;
    eof_ = true;
    base_offset_ = offset;
}

double group_reader::other_coord() {
    if (pending_) {
        // Up to 19 digits, still where the line stands.
        static_assert(long_coord_reach <= lazy_reach);
        double v;
        const std::ptrdiff_t n = long_coord(pos_, v);
        if (n != 0) {
            took_coord(n);
            return v;
        }
        take_value();
    }
    return coord_line(value_, value_line_end_);
}

// Keeps the unfinished line, reads on after it; false when it fills the
// whole block already.
bool group_reader::refill() {
    if (skipping_) pos_ = end_;  // the rest of a long line is of no use
    const auto tail = static_cast<std::size_t>(end_ - pos_);
    if (tail >= block_) return false;
    base_offset_ += static_cast<std::uint64_t>(pos_ - base_);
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
        // The first CR or LF; a CR as the last byte in hand waits for the
        // next, which may be its LF.
        const char* p = pos_;
        while (end_ - p >= 16 && !kernel::line_end_mask16(p)) p += 16;
        while (p < end_ && *p != '\n' && *p != '\r') ++p;
        const char* lf = nullptr;
        if (p < end_ && *p == '\n') {
            lf = p;
        } else if (p < end_ && (p + 1 < end_ || eof_)) {
            lf = p + 1 < end_ && p[1] == '\n' ? p + 1 : p;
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

bool group_reader::refill_for(std::size_t n) {
    while (static_cast<std::size_t>(end_ - pos_) < n) {
        if (eof_ || !refill()) return false;
    }
    return true;
}

group_reader::format group_reader::start() {
    static constexpr std::string_view sentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);
    static constexpr std::string_view bom = "\xef\xbb\xbf";
    need(sentinel.size());
    const std::string_view head(pos_, static_cast<std::size_t>(end_ - pos_));
    if (head.substr(0, 18) == sentinel.substr(0, 18)) {
        std::size_t same = 18;
        while (same < sentinel.size() && same < head.size() && head[same] == sentinel[same]) ++same;
        if (same < sentinel.size() && same < head.size()) {
            code_offset_ = same;
            return format::broken_binary;
        }
        // A sentinel cut short by the end of the input: nothing follows.
        pos_ += same;
        // The first pair is 0/SECTION: its code takes two bytes, 0 0, from
        // R13 on, and one before.
        two_byte_codes_ = need(2) && pos_[1] == 0;
        return format::binary;
    }
    if (head.substr(0, bom.size()) == bom) pos_ += bom.size();
    return format::text;
}

bool group_reader::code_of(const char* s, const char* e) {
    const char* const end = text_end(s, e);
    if (parse_group_code(s, end, code_)) return true;
    bad_ = std::string_view(s, static_cast<std::size_t>(end - s));
    return false;
}

}  // namespace trifacet
