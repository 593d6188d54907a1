// Reading PLY, binary (little- or big-endian) and ASCII: the x, y and z of
// the vertex element, of any numeric type, and the face element's list of
// indices as polygons; other elements and properties are left out.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fan.h"
#include "formats.h"
#include "text.h"

namespace trifacet_view {

namespace {

// Reads a PLY file as a stream of triangles while holding only the header and the vertices in
// memory. Construction runs start, which parses the header into elements_, reads the data up to
// the face element and stores the vertices on the way. next then takes one face at a time and
// passes its corners to a fan, which says when a triangle is complete. Everything goes through
// value, which hides the difference between ASCII and binary. As the data has no markers, ignored
// properties must also be consumed, in header order, or all later reads would be out of step.
enum class type { i8, u8, i16, u16, i32, u32, f32, f64 };

// Both spellings of a type map to the same value. When w is unknown, t is left as it was.
bool type_of(std::string_view w, type& t) {
    static const struct {
        const char *name, *alias;
        type t;
    } types[] = {{"char", "int8", type::i8},     {"uchar", "uint8", type::u8},   {"short", "int16", type::i16},
                 {"ushort", "uint16", type::u16}, {"int", "int32", type::i32},    {"uint", "uint32", type::u32},
                 {"float", "float32", type::f32}, {"double", "float64", type::f64}};
    for (const auto& k : types)
        if (w == k.name || w == k.alias) {
            t = k.t;
            return true;
        }
    return false;
}

std::size_t size_of(type t) {
    switch (t) {
        case type::i8: case type::u8: return 1;
        case type::i16: case type::u16: return 2;
        case type::i32: case type::u32: case type::f32: return 4;
        case type::f64: break;
    }
    return 8;
}

bool integral(type t) { return t != type::f32 && t != type::f64; }

// For a list, count is the type of its length and value that of its items; a single property uses
// only value.
struct property {
    std::string name;
    type value = type::f64;
    bool list = false;
    type count = type::u8;
};

// The properties stay in header order, which is also their order in the data.
struct element {
    std::string name;
    std::uint64_t count = 0;
    std::vector<property> properties;
};

class ply_file final : public mesh_file {
public:
    // start is called in the body, after the members have their initial values; earlier, those
    // would overwrite what it read.
    explicit ply_file(std::unique_ptr<input> in) : mesh_file(std::move(in)) { start(); }

    bool next(triangle& t) override {
        for (;;) {
            // A triangle can be returned in the middle of a face. corners_left_ and corners_ keep
            // the place, and the next call resumes here with the following index.
            while (corners_left_ > 0) {
                const double i = value(face_->properties[list_].value);
                // Indices count from 0, so with 8 vertices index 8 is refused. Written as a
                // negation, the test would also refuse a NaN, and it must precede the cast and the
                // lookup below.
                if (!(i >= 0 && i < static_cast<double>(vertices_.size())))
                    fail(in_->name() + ": a face refers to vertex " + number(i) + ", not among the " +
                         std::to_string(vertices_.size()));
                // The properties behind the list are consumed before add can return, so the input
                // already stands at the next face when the last corner completes a triangle.
                if (--corners_left_ == 0) skip(list_ + 1, face_->properties.size());
                if (corners_.add(vertices_[static_cast<std::size_t>(i)], t)) return true;
            }
            if (faces_left_ == 0) return false;  // what follows the faces is left out
            --faces_left_;
            skip(0, list_);
            corners_left_ = count(face_->properties[list_].count);
            corners_.clear();
            // An empty list never enters the corner loop, so the rest of the face has to be
            // consumed here.
            if (corners_left_ == 0) skip(list_ + 1, face_->properties.size());
        }
    }

private:
    void start() override {
        header();
        vertices_.clear();
        rest_ = {};
        faces_left_ = corners_left_ = 0;
        bool have_vertices = false;
        for (const element& e : elements_) {
            if (e.name == "face") {
                // Indices are looked up as they are read, so the vertices must already be stored.
                // A file with no vertex element at all passes this test, but then any index is
                // refused in next.
                if (!have_vertices)
                    for (const element& later : elements_)
                        if (later.name == "vertex")
                            fail(in_->name() + ": its faces come before their vertices, which is not read");
                // Points into elements_, which must stay unchanged while faces are read. Without a
                // face element faces_left_ stays 0, and next returns before using this pointer.
                face_ = &e;
                list_ = find(e, "vertex_indices", "vertex_index");
                if (list_ == e.properties.size() || !e.properties[list_].list)
                    fail(in_->name() + ": its face element has no list vertex_indices");
                if (!integral(e.properties[list_].value))
                    fail(in_->name() + ": the vertex indices of its faces are not integers");
                faces_left_ = e.count;
                // Leaves the input at the first face, where next takes over.
                return;
            }
            const bool vertex = e.name == "vertex";
            std::size_t xyz[3] = {0, 0, 0};
            if (vertex) {
                have_vertices = true;
                const char* names[3] = {"x", "y", "z"};
                for (int a = 0; a < 3; ++a) {
                    xyz[a] = find(e, names[a], names[a]);
                    if (xyz[a] == e.properties.size() || e.properties[xyz[a]].list)
                        fail(in_->name() + ": its vertices have no property " + names[a]);
                }
            }
            // As many as the file holds, not as its count says: memory
            // grows with the file. An element of no properties takes no
            // bytes, whatever its count.
            for (std::uint64_t k = 0; k < e.count && !e.properties.empty(); ++k) {
                double c[3] = {0, 0, 0};
                for (std::size_t p = 0; p < e.properties.size(); ++p) {
                    // Elements other than vertex are consumed whole, and so is a list inside a
                    // vertex, whose length may differ from one vertex to the next.
                    if (!vertex || e.properties[p].list) {
                        skip_one(e.properties[p]);
                        continue;
                    }
                    const double v = value(e.properties[p].value);
                    // Coordinates are matched by position, so they may come in any order among
                    // others: properties nx, x, y, z give xyz = {1, 2, 3}, and value 0 is dropped.
                    for (int a = 0; a < 3; ++a)
                        if (xyz[a] == p) c[a] = v;
                }
                if (vertex) vertices_.push_back({c[0], c[1], c[2]});
            }
        }
    }

    void header() {
        elements_.clear();
        std::string_view line, word;
        in_->line(line);  // ply
        bool format = false;
        for (;;) {
            if (!in_->line(line)) fail(in_->name() + ": cut short in its PLY header");
            if (!next_word(line, word)) continue;
            if (word == "end_header") {
                if (!format) in_->fail_at_line("a PLY header without its format");
                break;
            }
            // Must come before the line is split further, since the text of a comment is free.
            if (word == "comment" || word == "obj_info") continue;
            std::string_view a, b, c;
            next_word(line, a);
            const bool has_b = next_word(line, b);
            if (word == "format") {
                if (a != "ascii" && a != "binary_little_endian" && a != "binary_big_endian")
                    in_->fail_at_line("an unknown PLY format");
                ascii_ = a == "ascii";
                big_ = a == "binary_big_endian";
                format = true;
            } else if (word == "element") {
                std::int64_t n;
                // Refusing negative counts here makes the cast to unsigned below exact.
                if (!has_b || !to_integer(b, n) || n < 0) in_->fail_at_line("an element needs a name and a count");
                elements_.push_back({std::string(a), static_cast<std::uint64_t>(n), {}});
            } else if (word == "property") {
                if (elements_.empty()) in_->fail_at_line("a property before any element");
                property p;
                if (a == "list") {
                    // In "property list uchar int vertex_indices", b is the count type, c the item
                    // type and the last word the name. The checks run left to right, so c is read
                    // before it is tested and the name is taken last.
                    if (!next_word(line, c) || !type_of(b, p.count) || !type_of(c, p.value) || !integral(p.count) ||
                        !next_word(line, word))
                        in_->fail_at_line("a list property needs an integer count type, a type and a name");
                    p.list = true;
                    p.name = word;
                } else {
                    if (!has_b || !type_of(a, p.value)) in_->fail_at_line("a property needs a type and a name");
                    p.name = b;
                }
                elements_.back().properties.push_back(p);
            } else {
                in_->fail_at_line(quoted(word) + " is not a PLY header line");
            }
        }
    }

    // Returns the number of properties when neither name is there; callers compare with that
    // before indexing.
    static std::size_t find(const element& e, const char* name, const char* alias) {
        std::size_t i = 0;
        while (i < e.properties.size() && e.properties[i].name != name && e.properties[i].name != alias) ++i;
        return i;
    }

    // The next value of the data, as a double (exact for every type).
    double value(type t) {
        if (ascii_) {
            std::string_view word;
            // Moves on to further lines until a word turns up, so line breaks in ASCII data carry
            // no meaning and one vertex may span several lines.
            while (!next_word(rest_, word))
                if (!in_->line(rest_)) fail(in_->name() + ": cut short in its PLY data");
            double v;
            if (!to_number(word, v) || (integral(t) && v != std::floor(v)))
                in_->fail_at_line(quoted(word) + " is not a number of its type");
            return v;
        }
        const char* p;
        const std::size_t n = size_of(t);
        if (in_->bytes(n, p) != n) fail(in_->name() + ": cut short in its PLY data");
        std::uint64_t bits = 0;
        // Puts the highest byte first whatever the file's order. The little-endian bytes FE FF are
        // taken from the back, giving FFFE, which the cast to 16 signed bits below turns into -2.
        for (std::size_t i = 0; i < n; ++i) bits = bits << 8 | static_cast<unsigned char>(p[big_ ? i : n - 1 - i]);
        switch (t) {
            case type::i8: return static_cast<std::int8_t>(bits);
            case type::u8: case type::u16: case type::u32: return static_cast<double>(bits);
            case type::i16: return static_cast<std::int16_t>(bits);
            case type::i32: return static_cast<std::int32_t>(bits);
            case type::f32: {
                float f;
                // Narrowing to 32 bits first makes the copy take the right four bytes on any
                // machine.
                const auto b = static_cast<std::uint32_t>(bits);
                std::memcpy(&f, &b, sizeof f);
                return f;
            }
            case type::f64: break;
        }
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    std::uint64_t count(type t) {
        const double n = value(t);
        // The bound lies below 2^63, so the cast cannot overflow. A negative length from a signed
        // count type ends here as well.
        if (!(n >= 0 && n < 9e18)) fail(in_->name() + ": a list of " + number(n) + " items");
        return static_cast<std::uint64_t>(n);
    }

    void skip_one(const property& p) {
        // A list's length is known only after reading its count, so skipping means reading every
        // item; in ASCII this also checks that each is a number.
        for (std::uint64_t n = p.list ? count(p.count) : 1; n > 0; --n) value(p.value);
    }
    // Covers properties from up to but not including to, of the current face. When the list is the
    // last property the range is empty.
    void skip(std::size_t from, std::size_t to) {
        for (std::size_t p = from; p < to; ++p) skip_one(face_->properties[p]);
    }

    static std::string number(double v) {
        // Prints whole values without decimals, 8 and not 8.000000. The limit keeps the cast
        // within 64 bits, and NaN or infinity fall through to the line below.
        if (std::fabs(v) < 1e18 && v == std::floor(v)) return std::to_string(static_cast<std::int64_t>(v));
        return std::to_string(v);
    }

    std::vector<element> elements_;
    bool ascii_ = true, big_ = false;
    std::vector<vec> vertices_;
    std::string_view rest_;  // of the line, in ASCII
    const element* face_ = nullptr;
    std::size_t list_ = 0;
    std::uint64_t faces_left_ = 0, corners_left_ = 0;
    fan corners_;
};

}  // namespace

std::unique_ptr<mesh_file> read_ply(std::unique_ptr<input> in) { return std::make_unique<ply_file>(std::move(in)); }

}  // namespace trifacet_view
