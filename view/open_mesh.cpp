// Telling a mesh file's format by its own bytes, and the reader of it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formats.h"
#include "text.h"

namespace trifacet_view {

void fail(const std::string& message) {
    std::fprintf(stderr, "trifacet-view: %s\n", message.c_str());
    std::exit(1);
}

mesh_file::mesh_file(std::unique_ptr<input> in) : in_(std::move(in)) {}
mesh_file::~mesh_file() = default;
bool mesh_file::rewindable() const { return in_->regular(); }

void mesh_file::rewind() {
    in_->rewind();
    start();
}

namespace {

bool starts_with(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// A word that the head starts with, then a blank or the end.
bool starts_with_word(std::string_view s, std::string_view word) {
    return starts_with(s, word) && (s.size() == word.size() || blank(s[word.size()]));
}

// Bytes no text holds: controls other than blanks.
bool binary(std::string_view s) {
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && !blank(c)) || u == 0x7f) return true;
    }
    return false;
}

std::uint32_t le32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

// The first statement of an OBJ file, comments and empty lines skipped.
bool obj_statement(std::string_view head) {
    static const char* const words[] = {"v", "vt", "vn", "vp", "f", "g", "o", "s", "usemtl", "mtllib", "l", "p"};
    while (!head.empty()) {
        const std::size_t lf = head.find('\n');
        std::string_view line = head.substr(0, lf), word;
        head.remove_prefix(lf == std::string_view::npos ? head.size() : lf + 1);
        if (!next_word(line, word)) continue;
        if (word[0] == '#') return true;  // no RAW file has comments
        for (const char* w : words)
            if (word == w) return true;
        return false;
    }
    return false;
}

}  // namespace

std::unique_ptr<mesh_file> open_mesh(const std::string& name) {
    auto in = std::make_unique<input>(name);
    const std::string_view head = in->peek();
    if (starts_with(head, "ply\n") || starts_with(head, "ply\r\n")) return read_ply(std::move(in));
    if (starts_with_word(head, "OFF")) return read_off(std::move(in));
    // A binary STL: 80 bytes, any, a count and 50 bytes a triangle. Its
    // header may start with "solid" as the text form does: a regular file
    // is one by its size; a pipe by bytes that no text holds.
    const std::uint64_t count = head.size() >= 84 ? le32(head.data() + 80) : 0;
    const bool sized = in->regular() && in->size() >= 84 && in->size() == 84 + 50 * count;
    const bool bytes = binary(head.substr(0, 84 + 50));
    if (sized || (bytes && !in->regular() && head.size() >= 84)) return read_binary_stl(std::move(in));
    if (bytes) {
        if (head.size() < 84) fail(name + ": not a mesh file (binary, and too short for a binary STL)");
        fail(name + ": not a mesh file (binary, but a binary STL of " + std::to_string(count) + " triangles has " +
             std::to_string(84 + 50 * count) + " bytes, not " + std::to_string(in->size()) + ")");
    }
    std::size_t lead = 0;
    while (lead < head.size() && blank(head[lead])) ++lead;
    if (starts_with_word(head.substr(lead), "solid")) return read_ascii_stl(std::move(in));
    if (obj_statement(head)) return read_obj(std::move(in));
    return read_raw(std::move(in));
}

}  // namespace trifacet_view
