// The face conversion: the face record, the parsing rules shared by the
// scanner and the command line, the block-buffered line reader and RAW
// writer, and the three per-face operations.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

// The fast paths read whole words of bytes on little-endian machines and
// use SSE2 where there is SSE2. TRIFACET_PLAIN builds the plain byte-by-byte
// paths instead, which other machines use, and TRIFACET_NO_SSE2 the word
// paths alone, so that they can be tested.
#if !defined(TRIFACET_PLAIN) && !defined(TRIFACET_NO_SSE2) && (defined(__SSE2__) || defined(_M_X64))
#define TRIFACET_SSE2 1
#include <emmintrin.h>
#endif

// For the few small functions of the per-line path that compilers do not
// inline on their own, and the rare paths that they should not inline there.
#if defined(__GNUC__) || defined(__clang__)
#define TRIFACET_ALWAYS_INLINE [[gnu::always_inline]] inline
#define TRIFACET_NOINLINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define TRIFACET_ALWAYS_INLINE __forceinline
#define TRIFACET_NOINLINE __declspec(noinline)
#else
#define TRIFACET_ALWAYS_INLINE inline
#define TRIFACET_NOINLINE
#endif

namespace trifacet {

#if defined(TRIFACET_PLAIN)
inline constexpr bool word_at_a_time = false;
#else
inline constexpr bool word_at_a_time = std::endian::native == std::endian::little;
#endif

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

// Group codes, layer values and the layer argument: as atol reads them, then
// reduced modulo 65536 to a signed 16-bit value, however many digits there
// are. Reads [p, end) and stops at the first character that is not a digit.
std::int16_t parse_int16(const char* p, const char* end);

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

// What the face scanner has learned of the input's code lines (up to two
// blanks, the digits, then LF or CR LF); the reader keeps it from face to
// face. Until it is known it matches no line.
struct code_form {
    std::uint64_t blank = 1;  // such a line with its digits zero
    std::uint64_t mask = 0;   // of the bytes of such a line
    std::ptrdiff_t len = 0;
    int digits_at = 0;        // bit position of the first digit
    // The lines of the corner codes in the usual order: 10, 20, 30, 11, ... 33.
    std::uint64_t usual[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // The same for the layer's code line, whole.
    std::uint64_t layer = 1;
    std::uint64_t layer_mask = 0;
    std::ptrdiff_t layer_len = 0;
};

// ---------------------------------------------------------------------------
// Line reader: gives the input line by line exactly as fgets(str, 80, f)
// would: up to and including the next LF but at most 79 characters, CR and
// every other byte (NUL and 0x1A included) kept as data. Reads the stream in
// large blocks and hands out lines in place, without copying.
class line_reader {
public:
    static constexpr std::size_t max_line = 79;
    static constexpr std::size_t default_block = std::size_t{1} << 20;

    // After every line, and before it, at least this many bytes can be read
    // (their values are unspecified), so that parsers may load whole words.
    static constexpr std::size_t padding = 32;

    // Fills data[0, n) as far as it can and sets got; a short count means the
    // end of the input. Returns false when the read failed.
    using source_fn = bool (*)(void* ctx, char* data, std::size_t n, std::size_t& got);

    // Reads from a stream opened in binary mode, block bytes at a time.
    explicit line_reader(std::FILE* f, std::size_t block = default_block);
    // Reads from any source, block bytes at a time.
    line_reader(source_fn source, void* ctx, std::size_t block = default_block);
    // Reads an input that is in memory, through the same block buffer;
    // data must outlive this.
    line_reader(const char* data, std::size_t size, std::size_t block = default_block);

    // Moves to the next line; false at the end of the input or once a read
    // has failed (str() is then no longer valid).
    bool next() {
        if (end_ - pos_ > static_cast<std::ptrdiff_t>(max_line)) {
            // A whole line is in hand; most lines end within 16 bytes.
            if (const unsigned m = lf_mask16(pos_)) {
                take(pos_ + std::countr_zero(m) + 1);
                return true;
            }
            take(long_line_end(pos_));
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
    friend class face_lines;  // the scanner's fast path over the same state

    // Bit i set: p[i] is an LF.
    static unsigned lf_mask16(const char* p) {
#if defined(TRIFACET_SSE2)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
#else
        unsigned m = 0;
        for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(p[i] == '\n') << i;
        return m;
#endif
    }

    // The end of the line at p when p[0, 16) holds no LF and p[0, 80) can
    // be read.
    static const char* long_line_end(const char* p);

    void take(const char* after) {
        line_ = pos_;
        len_ = static_cast<std::size_t>(after - pos_);
        pos_ = after;
    }
    bool next_slow();

    source_fn source_ = nullptr;
    void* ctx_ = nullptr;
    const char* data_ = nullptr;  // the input in memory: what is not read yet
    const char* data_end_ = nullptr;
    std::unique_ptr<char[]> buf_;
    std::size_t block_ = 0;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    const char* line_ = "";
    std::size_t len_ = 0;
    code_form form_;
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
