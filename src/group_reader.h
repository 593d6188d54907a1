// The group reader: a DXF drawing as group pairs, a code line and a value
// line each, of any length, with LF, CR LF or CR line ends; or a binary
// drawing's pairs of a binary code and a typed value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "kernels.h"
#include "line_reader.h"
#include "numbers.h"

namespace trifacet {

class group_reader {
public:
    static constexpr std::size_t default_block = std::size_t{1} << 20;

    // Reads block bytes at a time. A line longer than a block is read by its
    // first block bytes, and the rest of it is skipped.
    explicit group_reader(input_source in, std::size_t block = default_block);
    // The same through the caller's buffer of buffer_size(block) bytes,
    // which must outlive this; offset: where the input begins in a longer
    // one, as code_start() counts.
    static constexpr std::size_t buffer_size(std::size_t block) {
        return line_reader::padding_before + (block < 32 ? 32 : block) + line_reader::padding;
    }
    group_reader(input_source in, char* buffer, std::size_t block, std::uint64_t offset = 0);
    // Reads the bytes [begin, end), which lie at offset in the input, in
    // place: line_reader::padding_before bytes before begin and
    // line_reader::padding after end must be readable. No line of them may
    // be longer than a block of the reading that they must agree with.
    group_reader(line_reader::padded_span span, std::uint64_t offset);

    enum class result {
        pair,      // code() and value() hold the next pair
        end,       // the end of the input, or a read that failed
        bad_code,  // a code line that is not an integer: bad_line() says which; in
                   // a binary drawing a code outside every range, at code_offset()
    };

    enum class format { text, binary, broken_binary };

    // Reads the start of the input, before the first pair: skips a UTF-8
    // byte order mark, and tells a binary drawing by its sentinel, which it
    // skips too (broken_binary: its first words without the rest, whose
    // first wrong byte code_offset() gives). Without it, the input is read
    // as text from its first byte.
    format start();

    // The next pair of text. A code line without its value line at the end
    // of the input is dropped.
    TRIFACET_ALWAYS_INLINE result next() {
        const char* s;
        const char* e;
        if (pending_) take_value();
        // Drawings repeat their entities: the code line that followed this
        // pair's code last time, byte for byte, is tried first.
        successor& next = after_[code_ & (successors - 1)];
        if (end_ - pos_ >= static_cast<std::ptrdiff_t>(lazy_reach) + 8 && !skipping_ &&
            (kernel::load_le64(pos_) & next.mask) == next.line) {
            code_start_ = base_offset_ + static_cast<std::uint64_t>(pos_ - base_);
            pos_ += next.len;
            code_line_ = ++line_;
            code_ = next.code;
            pending_ = true;
            return result::pair;
        }
        if (!take_line(s, e)) return result::end;
        code_line_ = ++line_;
        code_start_ = base_offset_ + static_cast<std::uint64_t>(s - base_);
        if (e - s <= 8 && e[-1] == '\n') {
            // A drawing writes few code lines, over and over: the code of a
            // short line is looked up by its bytes.
            static_assert(8 <= line_reader::padding);
            const auto len = static_cast<unsigned>(e - s);
            const std::uint64_t bytes = kernel::load_le64(s) & (~std::uint64_t{0} >> (64 - 8 * len));
            known_code& k = known_[(bytes * 0x9e3779b97f4a7c15u) >> (64 - known_bits)];
            if (k.line == bytes) {
                code_ = k.code;
            } else {
                if (!usual_code(s, e, code_) && !code_of(s, e)) return result::bad_code;
                k.line = bytes;
                k.code = code_;
            }
            next = successor{bytes, ~std::uint64_t{0} >> (64 - 8 * len), len, code_};
        } else if (!usual_code(s, e, code_) && !code_of(s, e)) {
            return result::bad_code;
        }
        if (end_ - pos_ >= static_cast<std::ptrdiff_t>(lazy_reach) && !skipping_) {
            // The value line is in hand; it is split off when it is asked
            // for, or passed over by the next pair.
            pending_ = true;
            return result::pair;
        }
        if (!take_line(s, e)) return result::end;
        ++line_;
        value_ = s;
        value_line_end_ = e;
        return result::pair;
    }

    int code() const { return code_; }
    // The value line without its line end. line_reader::padding bytes after
    // it and line_reader::padding_before before it can be read.
    const char* value() {
        if (pending_) take_value();
        return value_;
    }
    const char* value_end() {
        const char* const v = value();  // before value_line_end_ is read
        return text_end(v, value_line_end_);
    }
    // The same line with its line end, as the coordinate parsers take it.
    const char* value_line_end() {
        if (pending_) take_value();
        return value_line_end_;
    }
    std::string_view value_text() {
        const char* const v = value();
        return {v, static_cast<std::size_t>(text_end(v, value_line_end_) - v)};
    }
    // The value as a coordinate, as coord_line reads the line.
    TRIFACET_ALWAYS_INLINE double value_coord() {
        if (pending_) {
            // The usual coordinate line, read where it stands; its length
            // is where the next line begins.
            double v;
            const std::ptrdiff_t n = usual_coord(pos_, v);
            if (n != 0) {
                took_coord(n);
                return v;
            }
        }
        return other_coord();
    }

    // After a pair whose value was read: the pairs that follow as next()
    // and value_coord() would give them, while each is the usual one (its
    // code line the one that followed the code before it last time, and
    // its value a usual coordinate line) and slot_of(code) gives it a place
    // (not -1); each goes to put(slot, value). The position stays in
    // registers meanwhile; a drawing's corners are most of its pairs.
    template <class SlotOf, class Put>
    TRIFACET_ALWAYS_INLINE void usual_reals(SlotOf slot_of, Put put) {
        if (pending_ || skipping_) return;
        const char* p = pos_;
        const char* const end = end_;
        int code = code_;
        std::uint64_t pairs = 0;
        const char* code_at = p;
        const char* value_at = p;
        while (end - p >= static_cast<std::ptrdiff_t>(lazy_reach) + 8) {
            const successor& next = after_[code & (successors - 1)];
            if ((kernel::load_le64(p) & next.mask) != next.line) break;
            const int slot = slot_of(next.code);
            if (slot < 0) break;
            double v;
            const std::ptrdiff_t n = usual_coord(p + next.len, v);
            if (n == 0) break;
            put(slot, v);
            code_at = p;
            value_at = p + next.len;
            p = value_at + n;
            code = next.code;
            ++pairs;
        }
        if (pairs == 0) return;
        code_start_ = base_offset_ + static_cast<std::uint64_t>(code_at - base_);
        line_ += 2 * pairs;
        code_line_ = line_ - 1;
        code_ = code;
        value_ = value_at;
        value_line_end_ = pos_ = p;
    }

    // The number of the last code line read (the first line is 1), and the
    // text of a bad one.
    std::uint64_t code_line() const { return code_line_; }
    std::string_view bad_line() const { return bad_; }
    // Where the last code line of text begins, counted in bytes from the
    // start of the input.
    std::uint64_t code_start() const { return code_start_; }
    // The bytes in hand from the last code line of text on, when it is
    // still in hand (the reading of its value line may have passed it on).
    bool held_from_code(std::string_view& rest) const {
        if (code_start_ < base_offset_ || !base_) return false;
        const char* const at = base_ + (code_start_ - base_offset_);
        if (at > end_) return false;
        rest = std::string_view(at, static_cast<std::size_t>(end_ - at));
        return true;
    }

    bool failed() const { return error_; }

    // ---------------------------------------------------------------------
    // Binary drawings: group codes of two bytes (from R13 on) or of one with
    // 255 before two (R12), as the first pair shows, and values typed by
    // the range of their code, as the DXF reference lists them, every
    // number little-endian.

    enum class value_type : std::uint8_t { none, text, real, int16, int32, int64, boolean, chunk };
    static value_type type_of(int code);

    // The next binary pair. A pair cut short by the end of the input is
    // dropped.
    result next_binary();
    // Its value: a string (up to its NUL, of at most a block), a double,
    // or an integer of any width (booleans too; chunks give nothing).
    std::string_view binary_text() const { return {value_, static_cast<std::size_t>(value_line_end_ - value_)}; }
    double binary_real() const { return real_; }
    std::int64_t binary_integer() const { return integer_; }

    // After a binary pair of a real: the pairs that follow as next_binary()
    // would give them, while each is a real of codes 10 to 59 whose code
    // slot_of(code) gives a place (not -1), of one-byte or two-byte codes
    // as the drawing's, its bytes in hand; each goes to put(slot, value).
    // The position stays in registers meanwhile.
    template <class SlotOf, class Put>
    TRIFACET_ALWAYS_INLINE void usual_binary_reals(SlotOf slot_of, Put put) {
        if (skip_string_) return;
        const char* p = pos_;
        const char* const end = end_;
        const std::ptrdiff_t code_bytes = two_byte_codes_ ? 2 : 1;
        const char* code_at = nullptr;
        int code = code_;
        double value = real_;
        while (end - p >= code_bytes + 8) {
            const auto b0 = static_cast<unsigned>(static_cast<unsigned char>(p[0]));
            const auto b1 = static_cast<unsigned>(static_cast<unsigned char>(p[1]));
            // One byte 255 is the escape to two: no real of these.
            const int c = static_cast<int>(code_bytes == 2 ? b0 | b1 << 8 : b0);
            if (static_cast<unsigned>(c) - 10u >= 50u) break;
            const int slot = slot_of(c);
            if (slot < 0) break;
            const double v = std::bit_cast<double>(kernel::load_le64(p + code_bytes));
            put(slot, v);
            code_at = p;
            code = c;
            value = v;
            p += code_bytes + 8;
        }
        if (!code_at) return;
        code_offset_ = base_offset_ + static_cast<std::uint64_t>(code_at - base_);
        code_ = code;
        real_ = value;
        pos_ = p;
    }
    // Where the last code began, counted in bytes from the start of the
    // input.
    std::uint64_t code_offset() const { return code_offset_; }

private:
    // The next line [s, e) with its line end; false at the end of the input.
    TRIFACET_ALWAYS_INLINE bool take_line(const char*& s, const char*& e) {
        if (end_ - pos_ >= 17 && !skipping_) {
            // Most lines end within 16 bytes; the byte after a CR is there.
            if (const unsigned m = kernel::line_end_mask16(pos_)) {
                const char* p = pos_ + std::countr_zero(m);
                if (*p == '\r' && p[1] == '\n') ++p;  // CR LF, else a CR alone
                s = pos_;
                e = pos_ = p + 1;
                return true;
            }
        }
        return next_line(s, e);
    }
    bool next_line(const char*& s, const char*& e);
    bool refill();
    void took_coord(std::ptrdiff_t n) {
        value_ = pos_;
        value_line_end_ = pos_ += n;
        pending_ = false;
        ++line_;
    }
    // Every other coordinate line. Out of line, so that the usual one
    // keeps no local in memory (which a stack protector would guard).
    TRIFACET_NOINLINE double other_coord();
    // The value line left in hand by next().
    void take_value() {
        const char* s;
        const char* e;
        take_line(s, e);  // there are bytes in hand: a line
        pending_ = false;
        ++line_;
        value_ = s;
        value_line_end_ = e;
    }
    // Bytes in hand from which a value line is left there: enough for the
    // coordinate parsers.
    static constexpr std::size_t lazy_reach = 48;
    // At least n bytes in hand (n at most a block); false at the end.
    bool need(std::size_t n) { return static_cast<std::size_t>(end_ - pos_) >= n || refill_for(n); }
    bool refill_for(std::size_t n);

    // Where a line's text ends: before its LF, CR LF or CR.
    static const char* text_end(const char* s, const char* e) {
        if (e > s && e[-1] == '\n') --e;
        if (e > s && e[-1] == '\r') --e;
        return e;
    }

    // The usual code line, blanks and up to nine digits before LF or CR LF.
    TRIFACET_ALWAYS_INLINE static bool usual_code(const char* s, const char* e, int& code) {
        if (e[-1] != '\n') return false;  // then the LF ends the scans
        const char* p = s;
        while (*p == ' ') ++p;
        const char* const digits = p;
        unsigned v = 0;
        while (static_cast<unsigned char>(*p - '0') < 10) v = v * 10 + static_cast<unsigned>(*p++ - '0');
        if (p == digits || p - digits > 9) return false;
        if (*p == '\r') ++p;
        if (p + 1 != e) return false;
        code = static_cast<int>(v);
        return true;
    }
    // Any other code line; false, with the line kept, when it is bad.
    bool code_of(const char* s, const char* e);

    // Short code lines seen, by a hash of their bytes (LF and all); no such
    // line is all ones.
    struct known_code {
        std::uint64_t line = ~std::uint64_t{0};
        int code = 0;
    };
    static constexpr int known_bits = 6;
    known_code known_[1 << known_bits];
    // By the code before it (its low bits), the short code line that came
    // next last time; the mask of none matches no bytes.
    struct successor {
        std::uint64_t line = 1;
        std::uint64_t mask = 0;
        unsigned len = 0;
        int code = 0;
    };
    static constexpr int successors = 256;
    successor after_[successors];

    input_source in_;
    std::size_t block_;
    std::unique_ptr<char[]> buf_;
    char* base_;
    const char* pos_;
    const char* end_;
    bool eof_ = false;
    bool error_ = false;
    bool skipping_ = false;  // the rest of a line longer than a block
    std::uint64_t line_ = 0;
    std::uint64_t code_line_ = 0;
    std::uint64_t code_start_ = 0;
    int code_ = 0;
    const char* value_ = nullptr;
    const char* value_line_end_ = nullptr;  // of a binary string: its NUL
    std::string_view bad_;

    std::uint64_t base_offset_ = 0;  // of base_[0] in the input
    bool two_byte_codes_ = true;
    bool skip_string_ = false;  // the rest of a binary string longer than a block
    bool pending_ = false;      // the value line is not split off yet
    double real_ = 0.0;
    std::int64_t integer_ = 0;
    std::uint64_t code_offset_ = 0;
};

// A group code line: an integer with blanks and a CR around it allowed.
// Codes beyond the range of an int are taken as the largest int.
bool parse_group_code(const char* s, const char* e, int& code);

}  // namespace trifacet
