// The group reader on binary drawings: codes of one or two bytes, and
// values typed by the range of their code.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "group_reader.h"
#include "kernels.h"

namespace trifacet {

namespace {

using type = group_reader::value_type;

// The ranges of the DXF reference's table of group code value types.
constexpr std::array<type, 1072> make_types() {
    // Indexed by group code, up to 1071, hence 1072 entries. Codes in the gaps between the ranges,
    // such as 80 to 89, keep the zero value of the enumeration.
    std::array<type, 1072> t{};
    const auto set = [&t](int from, int to, type v) {
        for (int c = from; c <= to; ++c) t[static_cast<std::size_t>(c)] = v;
    };
    set(0, 9, type::text);
    set(10, 59, type::real);
    set(60, 79, type::int16);
    set(90, 99, type::int32);
    set(100, 102, type::text);
    set(105, 105, type::text);
    set(110, 149, type::real);
    set(160, 169, type::int64);
    set(170, 179, type::int16);
    set(210, 239, type::real);
    set(270, 289, type::int16);
    set(290, 299, type::boolean);
    set(300, 309, type::text);
    set(310, 319, type::chunk);
    set(320, 369, type::text);
    set(370, 389, type::int16);
    set(390, 399, type::text);
    set(400, 409, type::int16);
    set(410, 419, type::text);
    set(420, 429, type::int32);
    set(430, 439, type::text);
    set(440, 459, type::int32);
    set(460, 469, type::real);
    set(470, 481, type::text);
    set(999, 1003, type::text);
    set(1004, 1004, type::chunk);
    set(1005, 1009, type::text);
    set(1010, 1059, type::real);
    set(1060, 1070, type::int16);
    set(1071, 1071, type::int32);
    return t;
}

// Computed at compile time, so finding a value's type costs one array access per group.
constexpr std::array<type, 1072> types = make_types();

}  // namespace

// Takes any int: -5 and 1072 both lie outside the table and give none.
group_reader::value_type group_reader::type_of(int code) {
    return code >= 0 && code < static_cast<int>(types.size()) ? types[static_cast<std::size_t>(code)] : type::none;
}

// Reads one group: the code, then a value whose length follows from the code's type. Text is left
// in the buffer between value_ and value_line_end_; numbers go to real_ or integer_. Input that
// stops inside a group gives end, not a partial pair.
group_reader::result group_reader::next_binary() {
    if (skip_string_) {
        // The rest of a string longer than a block.
        for (;;) {
            if (const void* nul = std::memchr(pos_, 0, static_cast<std::size_t>(end_ - pos_))) {
                pos_ = static_cast<const char*>(nul) + 1;
                break;
            }
            // The whole block belongs to the string, so it is dropped before more is read.
            pos_ = end_;
            if (eof_ || !refill()) return result::end;
        }
        skip_string_ = false;
    }
    if (!need(1)) return result::end;
    // Taken before the code is consumed, so it is the offset in the input of the code's first
    // byte.
    code_offset_ = base_offset_ + static_cast<std::uint64_t>(pos_ - base_);
    const auto byte = [this](int k) { return static_cast<unsigned>(static_cast<unsigned char>(pos_[k])); };
    // With one-byte codes, 255 announces a code of two bytes, low byte first: 255, 0xF2, 0x03 is
    // 0x3F2, code 1010.
    if (two_byte_codes_ || byte(0) == 255) {
        const int skip = two_byte_codes_ ? 0 : 1;
        if (!need(static_cast<std::size_t>(2 + skip))) return result::end;
        code_ = static_cast<int>(byte(skip) | byte(skip + 1) << 8);
        pos_ += 2 + skip;
    } else {
        code_ = static_cast<int>(byte(0));
        pos_ += 1;
    }
    // The code is at most 65535 and never negative, so the upper bound is the only one that
    // matters. An unknown code ends in bad_code because the length of its value, and so the start
    // of the next group, cannot be told.
    switch (static_cast<unsigned>(code_) < types.size() ? types[static_cast<std::size_t>(code_)] : type::none) {
        case type::none:
            return result::bad_code;
        case type::text:
            for (;;) {
                const auto avail = static_cast<std::size_t>(end_ - pos_);
                if (const void* nul = std::memchr(pos_, 0, avail)) {
                    value_ = pos_;
                    value_line_end_ = static_cast<const char*>(nul);
                    pos_ = value_line_end_ + 1;
                    return result::pair;
                }
                // A string that the input ends without closing is no value.
                if (eof_) return result::end;
                if (!refill()) {
                    // Longer than a block: its first block bytes.
                    value_ = pos_;
                    value_line_end_ = pos_ = end_;
                    // Makes the next call pass over the rest of this string before it looks for a
                    // code.
                    skip_string_ = true;
                    return result::pair;
                }
            }
        case type::real:
            if (!need(8)) return result::end;
            // The eight bytes are the double's own bits, so no digit is lost to parsing.
            real_ = std::bit_cast<double>(kernel::load_le64(pos_));
            pos_ += 8;
            break;
        case type::int16:
            if (!need(2)) return result::end;
            // Through uint16 first, so that the bytes FF FF, 65535, become -1.
            integer_ = static_cast<std::int16_t>(static_cast<std::uint16_t>(byte(0) | byte(1) << 8));
            pos_ += 2;
            break;
        case type::int32:
            if (!need(4)) return result::end;
            integer_ = static_cast<std::int32_t>(kernel::load_le32(pos_));
            pos_ += 4;
            break;
        case type::int64:
            if (!need(8)) return result::end;
            integer_ = static_cast<std::int64_t>(kernel::load_le64(pos_));
            pos_ += 8;
            break;
        case type::boolean:
            if (!need(1)) return result::end;
            integer_ = byte(0);
            pos_ += 1;
            break;
        case type::chunk: {
            if (!need(1)) return result::end;
            // One byte of length, so a chunk holds at most 255 bytes. They are not stored: after
            // such a pair value_, real_ and integer_ still hold what an earlier group left.
            std::size_t n = byte(0);
            pos_ += 1;
            // Passed over, refill by refill.
            while (n > 0) {
                if (!need(1)) return result::end;
                // Never steps past the end of the block, so a chunk may lie across two of them.
                const std::size_t step = std::min(n, static_cast<std::size_t>(end_ - pos_));
                pos_ += step;
                n -= step;
            }
            break;
        }
    }
    return result::pair;
}

}  // namespace trifacet
