// Strict readers of the formats trifacet writes, for the tests and the fuzz
// target: each takes a whole file, checks every line and count against the
// format (and against how trifacet writes it), and gives the triangles'
// corners as a reader of that format sees them.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace trifacet_test {

// Corners are copied in by value, not kept as vertex numbers, so that triangles from the indexed
// formats and from STL can be handled alike. They start uninitialized; each parser fills all nine
// numbers before it stores a triangle.
struct read_triangle {
    double corner[3][3];
    float normal[3] = {0, 0, 0};  // STL's
    std::string group;            // OBJ's
};

// The parsers set ok as their last step. After a failure the triangles read so far are still in
// the list, while vertices is still 0, so check ok first.
struct read_mesh {
    bool ok = false;
    std::string why;  // where it is not
    std::vector<read_triangle> triangles;
    std::uint64_t vertices = 0;  // those the file lists (OBJ, PLY, OFF)
};

namespace parsing {

// Built from the highest byte down, so the result depends on neither the host's byte order nor
// alignment: 01 02 00 00 gives 0x201. Without the unsigned cast a byte above 0x7f could be
// sign-extended over the others.
inline std::uint32_t le32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}
inline std::uint64_t le64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}
// Copies the bits instead of converting the number, so NaNs and infinities come through too.
inline float f32(const char* p) {
    const std::uint32_t b = le32(p);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
inline double f64(const char* p) {
    const std::uint64_t b = le64(p);
    double d;
    std::memcpy(&d, &b, 8);
    return d;
}

// Lines of text, each ending in LF.
struct lines {
    // What is not yet read, a view into the caller's file, which must outlive it. Once next has
    // returned false, a rest that is not empty means a last line without LF.
    std::string_view rest;
    bool next(std::string_view& line) {
        if (rest.empty()) return false;
        const std::size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) return false;  // a last line without LF
        // Only the LF is cut off. A CR stays in the line and makes the comparisons with fixed
        // texts fail.
        line = rest.substr(0, lf);
        rest.remove_prefix(lf + 1);
        return true;
    }
};

// The words of a line, one blank apart.
inline std::vector<std::string_view> words(std::string_view line) {
    // Each blank separates, so leading or doubled blanks give empty words: "  facet" becomes "",
    // "" and "facet". This lets callers check the indentation by counting words.
    std::vector<std::string_view> w;
    while (!line.empty()) {
        const std::size_t blank = line.find(' ');
        w.push_back(line.substr(0, blank));
        if (blank == std::string_view::npos) break;
        line.remove_prefix(blank + 1);
    }
    return w;
}

template <class T>
bool number(std::string_view s, T& v) {
    if (s.empty() || s[0] == '+') return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text has to be used up: "12x" stops at the x and is refused. A value out of T's
    // range sets ec, and an unsigned T takes no minus sign.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

inline bool count(std::string_view s, std::uint64_t& v) { return number(s, v); }

// A count followed by blanks to the end of the line.
inline bool padded_count(std::string_view s, std::uint64_t& v) {
    const std::size_t end = s.find(' ');
    // "9   " passes and "9 3" does not. A leading blank leaves an empty text before it, which
    // number refuses.
    if (end != std::string_view::npos && s.find_first_not_of(' ', end) != std::string_view::npos) return false;
    return count(s.substr(0, end), v);
}

// Returns a copy of m so that a parser can record the reason and leave in one statement.
inline read_mesh fail(read_mesh& m, std::string why) {
    m.ok = false;
    m.why = std::move(why);
    return m;
}

// "x y z" into c.
inline bool corner(const std::vector<std::string_view>& w, std::size_t from, double* c) {
    // Exactly three words after the first from, so a fourth coordinate is refused as well. OBJ
    // passes 1 to step over its "v".
    if (w.size() != from + 3) return false;
    for (int i = 0; i < 3; ++i)
        if (!number(w[from + static_cast<std::size_t>(i)], c[i])) return false;
    return true;
}

}  // namespace parsing

inline read_mesh parse_stl(std::string_view file) {
    using namespace parsing;
    read_mesh m;
    // 80 bytes of header and a count of 4; this check has to come before the count is read at
    // offset 80.
    if (file.size() < 84) return fail(m, "shorter than a header");
    // ASCII STL begins with this word, so a reader that goes by it would take the binary file for
    // text.
    if (file.substr(0, 5) == "solid") return fail(m, "a binary header that starts with solid");
    const std::uint64_t n = le32(file.data() + 80);
    // n is held in 64 bits, so 50 * n cannot overflow for a 32-bit count. The exact match, 184
    // bytes for two triangles, also keeps the reads in the loop inside the file.
    if (file.size() != 84 + 50 * n) return fail(m, "not 84 + 50 bytes a triangle");
    for (std::uint64_t t = 0; t < n; ++t) {
        // A record is 12 bytes of normal, 36 of corners and 2 of attribute. The last coordinate
        // starts at 12 + 24 + 8 = 44 and ends where the attribute word begins.
        const char* p = file.data() + 84 + 50 * t;
        read_triangle r;
        for (int i = 0; i < 3; ++i) r.normal[i] = f32(p + 4 * i);
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i) r.corner[k][i] = f32(p + 12 + 12 * k + 4 * i);
        if (p[48] != 0 || p[49] != 0) return fail(m, "an attribute word that is not zero");
        m.triangles.push_back(r);
    }
    m.ok = true;
    return m;
}

inline read_mesh parse_stl_ascii(std::string_view file) {
    using namespace parsing;
    read_mesh m;
    lines in{file};
    std::string_view line;
    if (!in.next(line) || line != "solid trifacet") return fail(m, "no solid line");
    // Only endsolid or a failure ends the loop, so a file without any facet is valid.
    for (;;) {
        if (!in.next(line)) return fail(m, "no endsolid line");
        if (line == "endsolid trifacet") break;
        read_triangle r;
        const auto w = words(line);
        // The indentation of two blanks gives two empty words, which puts the normal's numbers at
        // words 4 to 6.
        if (w.size() != 7 || w[0] != "" || w[1] != "" || w[2] != "facet" || w[3] != "normal")
            return fail(m, "not a facet line: " + std::string(line));
        for (int i = 0; i < 3; ++i)
            if (!number(w[4 + static_cast<std::size_t>(i)], r.normal[i])) return fail(m, "a bad normal");
        if (!in.next(line) || line != "    outer loop") return fail(m, "no outer loop");
        for (int k = 0; k < 3; ++k) {
            // A match proves that the line has at least 13 bytes, which substr(13) below relies
            // on.
            if (!in.next(line) || line.substr(0, 13) != "      vertex ") return fail(m, "no vertex line");
            if (!corner(words(line.substr(13)), 0, r.corner[k])) return fail(m, "a bad vertex: " + std::string(line));
        }
        if (!in.next(line) || line != "    endloop") return fail(m, "no endloop");
        if (!in.next(line) || line != "  endfacet") return fail(m, "no endfacet");
        m.triangles.push_back(r);
    }
    if (!in.rest.empty()) return fail(m, "bytes after endsolid");
    m.ok = true;
    return m;
}

inline read_mesh parse_obj(std::string_view file) {
    using namespace parsing;
    read_mesh m;
    lines in{file};
    std::string_view line;
    // Vertices in file order. Faces can only name those already read, since the check is against
    // the size at that moment.
    std::vector<std::array<double, 3>> v;
    std::string group;
    bool grouped = false;
    while (in.next(line)) {
        const auto w = words(line);
        if (w[0] == "v") {
            std::array<double, 3> c;
            if (!corner(w, 1, c.data())) return fail(m, "a bad v line: " + std::string(line));
            v.push_back(c);
        } else if (w[0] == "f") {
            if (w.size() != 4 || !grouped) return fail(m, "an f line of other than three, or before a g line");
            read_triangle r;
            for (int k = 0; k < 3; ++k) {
                std::uint64_t i = 0;
                // OBJ counts from 1. Zero must be refused before the i - 1 below, which would
                // wrap. Forms such as "1/2" fail in count.
                if (!count(w[1 + static_cast<std::size_t>(k)], i) || i == 0 || i > v.size())
                    return fail(m, "a vertex number out of range: " + std::string(line));
                std::memcpy(r.corner[k], v[static_cast<std::size_t>(i - 1)].data(), sizeof r.corner[k]);
            }
            r.group = group;
            m.triangles.push_back(r);
        } else if (w[0] == "g") {
            if (w.size() != 2 || w[1].empty()) return fail(m, "a g line without one name");
            if (grouped && group == w[1]) return fail(m, "a g line that changes nothing");
            // The cast lets bytes from 0x80 up pass, so UTF-8 names are accepted.
            for (char c : w[1])
                if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return fail(m, "a control byte in a name");
            if (w[1].back() == '\\') return fail(m, "a name that continues the line");
            group = w[1];
            grouped = true;
        } else {
            return fail(m, "a line of no kind trifacet writes: " + std::string(line));
        }
    }
    // The loop above also ends at a line without LF; this tells that case from the end of the
    // file.
    if (!in.rest.empty()) return fail(m, "a last line without its line end");
    m.vertices = v.size();
    m.ok = true;
    return m;
}

// PLY, binary or ASCII, as trifacet writes its header; OFF.
inline read_mesh parse_ply_or_off(std::string_view file, bool off) {
    using namespace parsing;
    read_mesh m;
    lines in{file};
    std::string_view line;
    std::uint64_t nv = 0, nf = 0;
    bool binary = false;
    if (off) {
        if (!in.next(line) || line != "OFF") return fail(m, "no OFF line");
        if (!in.next(line)) return fail(m, "no counts");
        // Cuts the padding after the counts. A line of blanks alone gives npos, whose + 1 is 0, so
        // no words remain and the counts are refused.
        const std::size_t end = line.find_last_not_of(' ');
        const auto w = words(line.substr(0, end + 1));
        if (w.size() != 3 || !count(w[0], nv) || !count(w[1], nf) || w[2] != "0") return fail(m, "bad counts");
    } else {
        // The null entry stands for the format line, the only one of the three with two accepted
        // texts.
        const char* const head[] = {"ply", nullptr, "comment trifacet"};
        for (const char* expected : head) {
            if (!in.next(line)) return fail(m, "a short header");
            if (!expected) {
                binary = line == "format binary_little_endian 1.0";
                if (!binary && line != "format ascii 1.0") return fail(m, "an unknown format");
            } else if (line != expected) {
                return fail(m, "not the header's line " + std::string(expected));
            }
        }
        if (!in.next(line) || line.substr(0, 15) != "element vertex " || !padded_count(line.substr(15), nv))
            return fail(m, "no vertex count");
        for (const char* p : {"property double x", "property double y", "property double z"})
            if (!in.next(line) || line != p) return fail(m, "not three double properties");
        if (!in.next(line) || line.substr(0, 13) != "element face " || !padded_count(line.substr(13), nf))
            return fail(m, "no face count");
        if (!in.next(line) || line != "property list uchar int vertex_indices") return fail(m, "no index list");
        if (!in.next(line) || line != "end_header") return fail(m, "no end_header");
    }
    std::vector<std::array<double, 3>> v;
    // Starts right after the LF of end_header. Binary data may contain LF bytes, so from here on
    // it is read by offset and not by lines.
    std::string_view rest = in.rest;
    if (binary) {
        // A vertex is three doubles of 8 bytes; a face is one count byte and three indices of 4
        // bytes.
        if (rest.size() != 24 * nv + 13 * nf) return fail(m, "not 24 bytes a vertex and 13 a face");
        for (std::uint64_t i = 0; i < nv; ++i)
            v.push_back({f64(rest.data() + 24 * i), f64(rest.data() + 24 * i + 8), f64(rest.data() + 24 * i + 16)});
        for (std::uint64_t f = 0; f < nf; ++f) {
            const char* p = rest.data() + 24 * nv + 13 * f;
            if (p[0] != 3) return fail(m, "a face of other than three");
            read_triangle r;
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t i = le32(p + 1 + 4 * k);
                // Indices count from 0 here, unlike OBJ's, so nv itself is already out of range.
                if (i >= nv) return fail(m, "an index out of range");
                std::memcpy(r.corner[k], v[i].data(), sizeof r.corner[k]);
            }
            m.triangles.push_back(r);
        }
    } else {
        // Nothing is reserved from the header's count: one that is too large fails at the first
        // missing line.
        for (std::uint64_t i = 0; i < nv; ++i) {
            std::array<double, 3> c;
            if (!in.next(line) || !corner(words(line), 0, c.data())) return fail(m, "a bad vertex line");
            v.push_back(c);
        }
        for (std::uint64_t f = 0; f < nf; ++f) {
            // A missing line becomes an empty list of words, so the next check covers both a short
            // file and a malformed face.
            const auto w = in.next(line) ? words(line) : std::vector<std::string_view>{};
            if (w.size() != 4 || w[0] != "3") return fail(m, "a face of other than three");
            read_triangle r;
            for (int k = 0; k < 3; ++k) {
                std::uint64_t i = 0;
                if (!count(w[1 + static_cast<std::size_t>(k)], i) || i >= nv) return fail(m, "an index out of range");
                std::memcpy(r.corner[k], v[static_cast<std::size_t>(i)].data(), sizeof r.corner[k]);
            }
            m.triangles.push_back(r);
        }
        if (!in.rest.empty()) return fail(m, "bytes after the faces");
    }
    m.vertices = nv;
    m.ok = true;
    return m;
}

// By trifacet's name of the format.
inline read_mesh parse_mesh(std::string_view format, std::string_view file) {
    if (format == "stl") return parse_stl(file);
    if (format == "stl-ascii") return parse_stl_ascii(file);
    if (format == "obj") return parse_obj(file);
    if (format == "off") return parse_ply_or_off(file, true);
    // Both kinds of PLY come here, as would any other name; the file's own format line decides
    // between binary and ASCII.
    return parse_ply_or_off(file, false);
}

}  // namespace trifacet_test
