// The face scanner: the layer pair, the usual face straight through, and
// every other order of groups.
#include "face_scanner.h"

#include <bit>
#include <iterator>

#include "numbers.h"

namespace trifacet {

namespace {

// The coordinate that each group code 10 to 33 fills, if any.
constexpr double face::*corner_of_code[24] = {
    &face::x1, &face::x2, &face::x3, &face::x4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    &face::y1, &face::y2, &face::y3, &face::y4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    &face::z1, &face::z2, &face::z3, &face::z4};

// The slot in corner_of_code of a group code, or no_corner.
constexpr unsigned no_corner = 0xff;

constexpr unsigned slot_of_code(int code) {
    const auto slot = static_cast<unsigned>(code - 10);
    return slot < std::size(corner_of_code) && corner_of_code[slot] != nullptr ? slot : no_corner;
}

// slot_of_code for two digits given as the low nibbles of two characters
// '0' to '9', indexed first << 4 | second; 0xfe where a nibble is no digit.
struct two_digit_slots {
    std::uint8_t slot[256];
    constexpr two_digit_slots() : slot() {
        for (unsigned i = 0; i < 256; ++i)
            slot[i] = static_cast<std::uint8_t>(
                i >> 4 > 9 || (i & 15) > 9 ? 0xfe : slot_of_code(static_cast<int>((i >> 4) * 10 + (i & 15))));
    }
};
constexpr two_digit_slots two_digit{};

// The slot of the group code on a code line. The usual code lines, two
// digits with or without one blank in front and LF or CR LF after, go by
// one table.
TRIFACET_ALWAYS_INLINE unsigned code_slot(const char* s, const char* e) {
    if constexpr (kernel::word_at_a_time) {
        static_assert(4 <= line_reader::padding);
        std::uint32_t k = kernel::load_le32(s);
        std::ptrdiff_t n = e - s;
        if ((k & 0xff) == ' ') {
            k >>= 8;
            --n;
        }
        if ((n == 3 || (n == 4 && ((k >> 16) & 0xff) == '\r')) && e[-1] == '\n' &&
            (k & 0xf0f0) == 0x3030) {
            const unsigned slot = two_digit.slot[(k & 15) << 4 | ((k >> 8) & 15)];
            if (slot != 0xfe) return slot;
        }
    }
    return slot_of_code(int16(s, e));
}

// The usual order of the corner groups, as slots.
constexpr unsigned char usual_order[12] = {0, 10, 20, 1, 11, 21, 2, 12, 22, 3, 13, 23};

// The slot after each corner slot in the usual order of the groups: 10, 20,
// 30, 11, 21, 31, ... 33.
constexpr unsigned char usual_next[24] = {
    10, 11, 12, 13, 0, 0, 0, 0, 0, 0,  // 10 to 13: 20 to 23
    20, 21, 22, 23, 0, 0, 0, 0, 0, 0,  // 20 to 23: 30 to 33
    1,  2,  3,  0};                    // 30 to 32: 11 to 13

// The two digits of the code of each corner slot, as the low bytes of a word.
struct slot_digits {
    std::uint16_t digits[24];
    constexpr slot_digits() : digits() {
        for (unsigned slot = 0; slot < 24; ++slot)
            digits[slot] = static_cast<std::uint16_t>(('0' + (slot + 10) / 10) | ('0' + (slot + 10) % 10) << 8);
    }
};
constexpr slot_digits code_digits{};

// The number of blanks (up to two) in front of a code line, and whether it
// ends in CR LF.
int leading_blanks(const char* s) { return s[0] == ' ' ? (s[1] == ' ' ? 2 : 1) : 0; }
bool ends_crlf(const char* s, const char* e) { return e - s >= 2 && e[-2] == '\r'; }

// The first n bytes (up to 8) of a word.
std::uint64_t first_bytes(std::ptrdiff_t n) { return ~std::uint64_t{0} >> (64 - 8 * n); }

// Learns the form of the code lines from a code line of a corner, if it has
// that form.
void learn(code_form& form, const char* s, const char* e) {
    const std::ptrdiff_t n = e - s;
    const int blanks = leading_blanks(s);
    if (n != blanks + 3 + (ends_crlf(s, e) ? 1 : 0) || e[-1] != '\n') return;
    static_assert(8 <= line_reader::padding);
    form.mask = first_bytes(n);
    form.digits_at = 8 * blanks;
    form.blank = kernel::load_le64(s) & form.mask & ~(std::uint64_t{0xffff} << form.digits_at);
    form.len = n;
    for (int k = 0; k < 12; ++k)
        form.usual[k] = form.blank | std::uint64_t{code_digits.digits[usual_order[k]]} << form.digits_at;
}

// Learns the layer's code line, if it is short and has that form.
void learn_layer(code_form& form, const char* s, const char* e) {
    const std::ptrdiff_t n = e - s;
    const int blanks = leading_blanks(s);
    if (n != blanks + 2 + (ends_crlf(s, e) ? 1 : 0) || e[-1] != '\n' || s[blanks] != '8') return;
    form.layer_mask = first_bytes(n);
    form.layer = kernel::load_le64(s) & form.layer_mask;
    form.layer_len = n;
}

// The code line of a slot in that form.
TRIFACET_ALWAYS_INLINE std::uint64_t line_of(const code_form& form, unsigned slot) {
    return form.blank | std::uint64_t{code_digits.digits[slot]} << form.digits_at;
}

// The reader's position, kept in registers for the lines of one face. Lines
// that end within 16 bytes, with a whole line in hand, are taken here, and
// so are code lines of a known form and usual coordinate lines, matched
// where they start; the reader does the rest. give_back() hands the
// position to the reader again.
class face_lines {
public:
    explicit face_lines(line_reader& in) : in_(&in), pos_(in.pos()), end_(in.end()), str_(in.str()) {}

    void give_back() const { in_->resume(str_, pos_); }

    TRIFACET_ALWAYS_INLINE bool next() {
        if (end_ - pos_ > static_cast<std::ptrdiff_t>(line_reader::max_line)) {
            if (const unsigned m = kernel::lf_mask16(pos_)) {
                str_ = pos_;
                pos_ += std::countr_zero(m) + 1;
                return true;
            }
        }
        return next_from_reader();
    }

    // Takes the next line if it is the len bytes of want, as selected by
    // mask.
    TRIFACET_ALWAYS_INLINE bool take_exact(std::uint64_t want, std::uint64_t mask, std::ptrdiff_t len) {
        static_assert(8 <= line_reader::padding);
        if ((kernel::load_le64(pos_) & mask) != want || end_ - pos_ < len) return false;
        str_ = pos_;
        pos_ += len;
        return true;
    }

    // Takes the next line if it is a usual coordinate line, and its value.
    TRIFACET_ALWAYS_INLINE bool take_coord(double& v) {
        // All that the coordinate paths read lies in the data in hand.
        constexpr std::ptrdiff_t reach = 48;
        static_assert(reach >= static_cast<std::ptrdiff_t>(long_coord_reach));
        if (end_ - pos_ < reach) return false;
        std::ptrdiff_t len = usual_coord(pos_, v);
        if (len == 0) len = long_coord(pos_, v);
        if (len == 0) return false;
        str_ = pos_;
        pos_ += len;
        return true;
    }

    const char* str() const { return str_; }
    const char* str_end() const { return pos_; }  // lines follow each other

private:
    bool next_from_reader() {
        in_->resume(str_, pos_);
        const bool ok = in_->next();
        pos_ = in_->pos();
        end_ = in_->end();
        str_ = in_->str();
        return ok;
    }

    line_reader* in_;
    const char* pos_;
    const char* end_;
    const char* str_;
};

// Where finish_face takes up a face that left the usual order: at a code
// line, with or without the expected one tried already, or at the value
// line of a corner whose usual form was tried already; done: the usual face
// is whole.
enum class resume_at { code_line, code_line_tried, value_line_tried, done };

// Every face that leaves the usual order goes on here, from where it
// differs, until its group 33.
TRIFACET_ALWAYS_INLINE bool finish_face(face_lines& in, code_form& known, face& f, unsigned expected, resume_at at) {
    code_form form = known;
    for (;;) {
        unsigned slot = expected;
        if (at != resume_at::value_line_tried) {
            if (at == resume_at::code_line_tried || !in.take_exact(line_of(form, expected), form.mask, form.len)) {
                // A face cut short by the end of the input is dropped.
                if (!in.next()) return false;
                slot = code_slot(in.str(), in.str_end());
                if (slot != no_corner && form.len == 0) {
                    learn(form, in.str(), in.str_end());
                    known = form;
                }
            }
            if (slot == no_corner) {
                if (!in.next()) return false;
                at = resume_at::code_line;
                continue;
            }
        }
        double v;
        if (at == resume_at::value_line_tried || !in.take_coord(v)) {
            if (!in.next()) return false;
            v = coord_line(in.str(), in.str_end());
        }
        f.*corner_of_code[slot] = v;
        if (slot == 33 - 10) {
            f.npnts = 4;
            return true;
        }
        expected = usual_next[slot];
        at = resume_at::code_line;
    }
}

// What became of a face: whole, skipped for its layer, or cut short by the
// end of the input.
enum class face_end { whole, skipped, cut };

// The layer value line of a face of a selected layer goes to kept, unless
// that is null.
TRIFACET_ALWAYS_INLINE face_end read_lines(face_lines& in, code_form& known, std::int16_t layer, face& f,
                                           std::FILE* messages, std::uint64_t& warnings, const warning_hook& hook,
                                           layer_line* kept) {
    // The layer pair. A pair cut off by the end of the input ends the face
    // without a warning.
    if (!in.take_exact(known.layer, known.layer_mask, known.layer_len)) {
        if (!in.next()) return face_end::cut;
        const std::int16_t code = int16(in.str(), in.str_end());
        if (code == 8) learn_layer(known, in.str(), in.str_end());
        if (!in.next()) return face_end::cut;
        if (code != 8) {
            ++warnings;
            if (messages) std::fputs("WARNING...LAYER...MISSED\n", messages);
            if (hook.fn) hook.fn(hook.ctx);
        }
    } else if (!in.next()) {
        return face_end::cut;
    }
    if (layer != -1 && int16(in.str(), in.str_end()) != layer) return face_end::skipped;
    if (kept) {
        kept->len = static_cast<std::size_t>(in.str_end() - in.str());
        std::memcpy(kept->text, in.str(), kept->len);
    }

    f.x1 = f.y1 = f.z1 = 0.0;
    f.x2 = f.y2 = f.z2 = 0.0;
    f.x3 = f.y3 = f.z3 = 0.0;
    f.x4 = f.y4 = f.z4 = 0.0;
    // The usual face, straight through: once a corner's code line has shown
    // the file's form of them, each code line is compared whole and each
    // coordinate line read where it starts. Anything else goes on in
    // finish_face from where it differs.
    const code_form form = known;
    unsigned slot = 0;
    resume_at at = resume_at::done;
    TRIFACET_UNROLL_12
    for (int k = 0; k < 12; ++k) {
        slot = usual_order[k];
        if (!in.take_exact(form.usual[k], form.mask, form.len)) {
            at = resume_at::code_line_tried;
            break;
        }
        double v;
        if (!in.take_coord(v)) {
            at = resume_at::value_line_tried;
            break;
        }
        f.*corner_of_code[slot] = v;
    }
    if (at == resume_at::done) {
        f.npnts = 4;
        return face_end::whole;
    }
    return finish_face(in, known, f, slot, at) ? face_end::whole : face_end::cut;
}

}  // namespace

bool face_scanner::read_body(std::int16_t layer, face& f, std::FILE* messages) {
    face_lines in(in_);
    const face_end end = read_lines(in, form_, layer, f, messages, warnings_, hook_, kept_);
    in.give_back();
    cut_short_ = end == face_end::cut;
    return end == face_end::whole;
}

bool read_face(face_scanner& dxf_in_file, std::int16_t layer, face& f, std::FILE* messages) {
    return face_scanner::starts_face(dxf_in_file.reader()) && dxf_in_file.read_body(layer, f, messages);
}

}  // namespace trifacet
