// Headers, trailers and face lines.
#include "output/file_parts.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "kernels.h"

namespace trifacet {

namespace {

// A count and the blanks after it, to its full width.
void put_count(std::string& s, std::uint64_t n, std::size_t width) {
    // A 64-bit number has at most 20 digits, so 24 bytes always hold it.
    char digits[24];
    const std::size_t size = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    s.append(digits, size);
    // A number as wide as the width or wider gets no blanks and is never cut; width 0 therefore
    // means no padding.
    if (size < width) s.append(width - size, ' ');
}

// The widths of the counts: PLY's fit "int", OFF's any 64-bit number.
constexpr std::size_t ply_width = 10;
constexpr std::size_t off_width = 20;

// Both counts end their lines, so the blanks after them fall before a line feed and the header's
// size does not depend on the counts.
std::string ply_header(const char* form, const mesh_counts& c) {
    std::string s = "ply\nformat ";
    s += form;
    s += " 1.0\ncomment trifacet\nelement vertex ";
    put_count(s, c.vertices, ply_width);
    s += "\nproperty double x\nproperty double y\nproperty double z\nelement face ";
    put_count(s, c.faces, ply_width);
    s += "\nproperty list uchar int vertex_indices\nend_header\n";
    return s;
}


// Shifts pick the bytes, so the order is little-endian on every machine.
void put_le32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i) & 0xff);
}

}  // namespace

char* put_index(char* out, std::uint64_t n) {
    // From nine digits on, the number no longer fits one word of eight.
    if (n >= 100000000u) return std::to_chars(out, out + 20, n).ptr;
    // Eight digits in a word, the first in its lowest byte; the leading
    // zeros are its low zero bytes.
    const std::uint64_t hi = n / 10000u, lo = n % 10000u;
    // Two lanes of 32 bits, each below 10^4: for n = 1234, hi is 0 and lo is 1234.
    const std::uint64_t merged = hi | lo << 32;
    // 10486 / 2^20 is just over 1/100, exact enough for lanes below 10^4 (1234 gives 12). The mask
    // removes what the upper lane's product shifts into the lower one.
    const std::uint64_t top = ((merged * 10486u) >> 20) & (0x7Fu | std::uint64_t{0x7F} << 32);
    // Each quotient keeps its place and its remainder goes 16 bits above it: 12 and 34.
    const std::uint64_t hundreds = ((merged - 100u * top) << 16) + top;
    std::uint64_t tens = (hundreds * 103u) >> 10;
    tens &= 0xFu | std::uint64_t{0xF} << 16 | std::uint64_t{0xF} << 32 | std::uint64_t{0xF} << 48;
    // The tens go in the lower byte, the ones above, so that the bytes stand in reading order.
    const std::uint64_t digits = tens + ((hundreds - 10u * tens) << 8);
    // Zero keeps its last digit, hence 7. For 1234 the lowest set bit is in byte 4, so four zeros
    // are dropped.
    const int zeros = digits == 0 ? 7 : std::countr_zero(digits) >> 3;
    // Eight bytes are stored whatever the length, so bytes past the returned end are overwritten
    // too.
    kernel::store_le64(out, (digits | 0x3030303030303030u) >> (8 * zeros));
    return out + (8 - zeros);
}

// The digits stand right-aligned up to index 23. The '0' fill beyond lets put copy 24 bytes from
// any first_.
decimal_counter::decimal_counter(std::uint64_t start) {
    std::memset(digits_, '0', sizeof digits_);
    int i = last;
    do {
        digits_[i--] = static_cast<char>('0' + start % 10);
        start /= 10;
    } while (start > 0);
    first_ = i + 1;
}

bool has_counts(mesh_format format) {
    return format == mesh_format::stl || format == mesh_format::ply || format == mesh_format::ply_ascii ||
           format == mesh_format::off;
}

bool counts_fit(mesh_format format, const mesh_counts& c) {
    switch (format) {
        case mesh_format::stl: return c.faces <= 0xffffffffu;
        case mesh_format::ply:
        case mesh_format::ply_ascii: return c.vertices <= 0x7fffffffu && c.faces <= 0x7fffffffu;
        default: return true;
    }
}

std::string header(mesh_format format, const mesh_counts& c) {
    switch (format) {
        case mesh_format::stl: {
            // Not "solid", so that no reader takes it for the text form.
            std::string s = "binary STL written by trifacet";
            s.resize(80, ' ');
            char count[4];
            // Only the low 32 bits are kept, so the count is right only where counts_fit holds.
            put_le32(count, static_cast<std::uint32_t>(c.faces));
            s.append(count, 4);
            return s;
        }
        case mesh_format::stl_ascii: return "solid trifacet\n";
        case mesh_format::ply: return ply_header("binary_little_endian", c);
        case mesh_format::ply_ascii: return ply_header("ascii", c);
        case mesh_format::off: {
            std::string s = "OFF\n";
            std::string counts;
            // Two counts of 20 digits, the blank between and " 0" make 43 bytes, the size below,
            // so resizing only ever adds blanks.
            put_count(counts, c.vertices, 0);
            counts += ' ';
            put_count(counts, c.faces, 0);
            counts += " 0";
            // One line, its numbers one blank apart, blanks after them.
            counts.resize(2 * off_width + 3, ' ');
            return s + counts + "\n";
        }
        case mesh_format::raw:
        case mesh_format::obj: break;
    }
    return {};
}

void put_face(mesh_format format, std::uint64_t a, std::uint64_t b, std::uint64_t c, raw_writer& out) {
    // The third index starts at most 44 bytes in and put_index needs 24, so 72 suffice.
    char* p = out.reserve(72);
    if (format == mesh_format::ply) {
        *p++ = 3;
        put_le32(p, static_cast<std::uint32_t>(a));
        put_le32(p + 4, static_cast<std::uint32_t>(b));
        put_le32(p + 8, static_cast<std::uint32_t>(c));
        out.commit(p + 12);
        return;
    }
    *p++ = '3';
    *p++ = ' ';
    p = put_index(p, a);
    *p++ = ' ';
    p = put_index(p, b);
    *p++ = ' ';
    p = put_index(p, c);
    *p++ = '\n';
    out.commit(p);
}

void put_trailer(mesh_format format, std::uint64_t triangles, raw_writer& out) {
    if (format == mesh_format::stl_ascii) {
        // The size includes the closing NUL, which is neither copied nor committed.
        char* p = out.reserve(sizeof stl_ascii_end);
        std::memcpy(p, stl_ascii_end, sizeof stl_ascii_end - 1);
        out.commit(p + sizeof stl_ascii_end - 1);
        return;
    }
    if (format == mesh_format::ply) {
        for (std::uint64_t t = 0; t < triangles && !out.failed(); ++t) put_face(format, 3 * t, 3 * t + 1, 3 * t + 2, out);
        return;
    }
    if (format != mesh_format::ply_ascii && format != mesh_format::off) return;
    // The counters replace a conversion per index: triangle 3 is "3 9 10 11", reached from 6, 7, 8
    // by adding 3 to each.
    decimal_counter a(0), b(1), c(2);
    for (std::uint64_t t = 0; t < triangles && !out.failed(); ++t) {
        char* p = out.reserve(3 * 24 + 8);
        *p++ = '3';
        *p++ = ' ';
        p = a.put(p);
        *p++ = ' ';
        p = b.put(p);
        *p++ = ' ';
        p = c.put(p);
        *p++ = '\n';
        out.commit(p);
        a.add(3);
        b.add(3);
        c.add(3);
    }
}

}  // namespace trifacet
