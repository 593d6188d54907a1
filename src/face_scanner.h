// The face scanner: finds each 3DFACE and reads its layer and corners; it
// learns the form of the input's code lines as it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "face.h"
#include "line_reader.h"

namespace trifacet {

// What the scanner has learned of the input's code lines (up to two blanks,
// the digits, then LF or CR LF), as the bytes of such a line in a
// little-endian word. Until it is known it matches no line.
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

// The layer value line of the face that the scanner read last, its line
// end included: a line is at most line_reader::max_line characters.
struct layer_line {
    char text[line_reader::max_line];
    std::size_t len = 0;
};

// Called for each face that lacks its layer group, beside the line on
// messages.
struct warning_hook {
    void (*fn)(void* ctx) = nullptr;
    void* ctx = nullptr;
};

class face_scanner {
public:
    explicit face_scanner(line_reader& in) : in_(in) {}
    face_scanner(const face_scanner&) = delete;
    face_scanner& operator=(const face_scanner&) = delete;

    line_reader& reader() { return in_; }

    // Whether the reader's current line starts a face: its first six
    // characters are "3DFACE".
    static bool starts_face(const line_reader& in) {
        return in.len() >= 6 && std::memcmp(in.str(), "3DFACE", 6) == 0;
    }

    // The rest of read_face, after the face start.
    bool read_body(std::int16_t layer, face& f, std::FILE* messages);

    void on_warning(warning_hook hook) { hook_ = hook; }
    // From now on each face that read_face returns leaves its layer value
    // line in kept (null: nowhere).
    void keep_layer(layer_line* kept) { kept_ = kept; }

    // How many faces have lacked their layer group so far (whether or not
    // the warning was written), and whether the last face that read_face
    // did not return was cut short by the end of the input.
    std::uint64_t warnings() const { return warnings_; }
    bool cut_short() const { return cut_short_; }

private:
    line_reader& in_;
    code_form form_;
    warning_hook hook_;
    layer_line* kept_ = nullptr;
    std::uint64_t warnings_ = 0;
    bool cut_short_ = false;
};

}  // namespace trifacet
