// The face conversion: the face record, the parsing rules shared by the
// scanner and the command line, the block-buffered line reader and RAW
// writer, and the three per-face operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace trifacet {

// One 3DFACE. Corner k is (xk, yk, zk); npnts is the number of corners to
// write, 4 (two triangles) or 3 (one triangle).
struct face {
    double x1, y1, z1;
    double x2, y2, z2;
    double x3, y3, z3;
    double x4, y4, z4;
    std::int16_t npnts;
};

// ---------------------------------------------------------------------------
// Parsing rules

// The white space that atol and atof skip: blank, tab, LF, VT, FF and CR.
inline bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool is_digit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// Group codes, layer values and the layer argument: as atol reads them, then
// reduced modulo 65536 to a signed 16-bit value, however many digits there
// are. Reads [p, end) and stops at the first character that is not a digit.
inline std::int16_t parse_int16(const char* p, const char* end) {
    while (p < end && is_space(*p)) ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
    }
    std::uint16_t v = 0;  // unsigned arithmetic wraps modulo 65536
    while (p < end && is_digit(*p)) {
        v = static_cast<std::uint16_t>(v * 10u + static_cast<unsigned>(*p - '0'));
        ++p;
    }
    if (neg) v = static_cast<std::uint16_t>(0u - v);
    return static_cast<std::int16_t>(v);
}

// Coordinates: plain decimal notation (sign, digits with at most one point,
// optional exponent), converted to the nearest double from all its digits.
// "+INF", "-INF", "+NAN" and "-NAN" (upper case, directly after a sign) give
// infinities and quiet NaNs; magnitudes beyond the largest double give the
// largest double with the number's sign; text without digits gives 0.0.
double parse_coord(const char* p, const char* end);

// Longest text that put_field writes (a sign, 309 integer digits, a point
// and four decimals).
inline constexpr std::size_t max_field = 320;

// Writes v as "%.4f" writes it in the C locale, correctly rounded with ties
// to even; infinities and NaNs as "+INF", "-INF", "+NAN", "-NAN". Returns the
// end of what it wrote; out needs max_field bytes.
char* put_field(char* out, double v);

// ---------------------------------------------------------------------------
// Line reader: gives the input line by line exactly as fgets(str, 80, f)
// would: up to and including the next LF but at most 79 characters, CR and
// every other byte (NUL and 0x1A included) kept as data. Reads the stream in
// large blocks and hands out lines in place, without copying.
class line_reader {
public:
    static constexpr std::size_t max_line = 79;
    static constexpr std::size_t default_block = std::size_t{1} << 20;

    // Reads from a stream opened in binary mode, block bytes at a time.
    explicit line_reader(std::FILE* f, std::size_t block = default_block);
    // Reads a whole input that is already in memory; data must outlive this.
    line_reader(const char* data, std::size_t size);

    // Moves to the next line; false at the end of the input or once a read
    // has failed, and then str() still holds the previous line.
    bool next() {
        const std::size_t avail = static_cast<std::size_t>(end_ - pos_);
        const std::size_t n = avail < max_line ? avail : max_line;
        if (const void* nl = std::memchr(pos_, '\n', n)) {
            take(static_cast<const char*>(nl) + 1);
            return true;
        }
        if (n == max_line) {
            take(pos_ + max_line);
            return true;
        }
        return next_slow();
    }

    const char* str() const { return line_; }
    const char* str_end() const { return line_ + len_; }
    std::size_t len() const { return len_; }
    // True once a read of the stream has failed.
    bool failed() const { return error_; }

private:
    void take(const char* after) {
        line_ = pos_;
        len_ = static_cast<std::size_t>(after - pos_);
        pos_ = after;
    }
    bool next_slow();

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buf_;
    std::size_t block_ = 0;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    const char* line_ = "";
    std::size_t len_ = 0;
    bool eof_ = false;
    bool error_ = false;
};

// ---------------------------------------------------------------------------
// RAW writer: collects the output in one large buffer and hands it to a sink
// in blocks. After the first failed write it drops everything that follows.
class raw_writer {
public:
    // Writes data[0, n); returns false when not all of it was written.
    using sink_fn = bool (*)(void* ctx, const char* data, std::size_t n);

    static constexpr std::size_t default_block = std::size_t{1} << 20;

    // Writes to a stream opened in binary mode.
    explicit raw_writer(std::FILE* f, std::size_t block = default_block);
    raw_writer(sink_fn sink, void* ctx, std::size_t block = default_block);

    // Room for n more bytes; n must not exceed max_reserve.
    char* reserve(std::size_t n) {
        if (static_cast<std::size_t>(cap_end_ - cur_) < n) flush();
        return cur_;
    }
    // Marks the bytes up to end as written.
    void commit(char* end) { cur_ = end; }

    // Hands everything buffered to the sink; false once any write failed.
    bool flush();
    bool failed() const { return failed_; }

    static constexpr std::size_t max_reserve = 8192;

private:
    sink_fn sink_;
    void* ctx_;
    std::unique_ptr<char[]> buf_;
    char* cur_;
    char* cap_end_;
    bool failed_ = false;
};

// ---------------------------------------------------------------------------
// The three operations, called once per line, per face and per kept face.

bool read_face_body(line_reader& dxf_in_file, std::int16_t layer, face& f,
                    std::FILE* messages);

// Given the line just read, in dxf_in_file.str(): when it starts a 3DFACE of
// a selected layer (layer -1 selects all), reads the face through its group
// 33 into f with npnts 4 and returns true. A face without its layer group
// gets "WARNING...LAYER...MISSED" on messages (nullptr: not written). A face
// cut short by the end of the input is dropped.
inline bool read_face(line_reader& dxf_in_file, std::int16_t layer, face& f,
                      std::FILE* messages) {
    if (dxf_in_file.len() < 6 || std::memcmp(dxf_in_file.str(), "3DFACE", 6) != 0)
        return false;
    return read_face_body(dxf_in_file, layer, f, messages);
}

// Removes coincident corners by five fixed corner tests. True: write the
// face with npnts 4 or 3; false: drop it.
bool reduce_face(face& f);

// Appends the face as two triangles (npnts 4: corners 1-2-3, 1-3-4) or one
// (npnts 3: corners 1-2-3).
void write_face(const face& f, raw_writer& raw_out_file);

// The whole conversion: every line of the input, every face, in one pass.
inline void convert(line_reader& dxf_in_file, std::int16_t layer,
                    raw_writer& raw_out_file, std::FILE* messages) {
    face f{};
    while (dxf_in_file.next()) {
        if (read_face(dxf_in_file, layer, f, messages) && reduce_face(f))
            write_face(f, raw_out_file);
    }
}

}  // namespace trifacet
